/*
 * Builds a small node tree for each test and checks what the qvt calls read back from it: names,
 * child order and property text. The qvtRef calls create, change and free the tree, while the
 * others only look at it. Nodes hang from one root, so freeing that root ends a test, and a test
 * that frees a branch itself relies on the branch being unlinked first.
 */
#include "qvshare/qvshare_ref.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class TreeTest : public ::testing::Test {
  protected:
    // The order of the adds matters: it fixes the indexes 0, 1 and 2 that the child tests expect.
    void SetUp() override {
        root = qvtRefNewNode("PORT");
        first = qvtRefAddChild(root, "XALT");
        second = qvtRefAddChild(root, "RQBUS");
        third = qvtRefAddChild(root, "DEV");
        qvtRefSetProp(first, "Addr", "17");
        qvtRefSetProp(first, "Name", "Substation 4");
        qvtRefSetProp(first, "Empty", "");
    }
    void TearDown() override { qvtRefFreeTree(root); }

    // The fill leaves no zero in the buffer, so the returned string ends properly only if the call
    // wrote one. Size must therefore be from 1 to 64.
    static std::string name(void* node, int size) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        qvtNodeGetName(node, buffer, size);
        return buffer;
    }

    // Only root is freed by the fixture; the other three point into its tree.
    QvtNode* root = nullptr;
    QvtNode* first = nullptr;
    QvtNode* second = nullptr;
    QvtNode* third = nullptr;
};

TEST_F(TreeTest, NamesAreTruncatedWithinSize) {
    EXPECT_EQ(name(second, 64), "RQBUS");
    EXPECT_EQ(name(second, 6), "RQBUS");
    // Size counts the closing zero: 5 leaves room for four characters, and 1 for none.
    EXPECT_EQ(name(second, 5), "RQBU");
    EXPECT_EQ(name(second, 1), "");
    char untouched[4] = "abc";
    EXPECT_EQ(qvtNodeGetName(second, untouched, 0), 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST_F(TreeTest, ChildrenInOrder) {
    EXPECT_EQ(qvtNodeEnum(root, 0), first);
    EXPECT_EQ(qvtNodeEnum(root, 1), second);
    EXPECT_EQ(qvtNodeEnum(root, 2), third);
    EXPECT_EQ(qvtNodeEnum(root, 3), nullptr);
    EXPECT_EQ(qvtNodeEnum(root, -1), nullptr);
    // This node has three properties, yet no children: properties are not enumerated as nodes.
    EXPECT_EQ(qvtNodeEnum(first, 0), nullptr);
    EXPECT_EQ(qvtNodeGetNext(first), second);
    EXPECT_EQ(qvtNodeGetNext(second), third);
    EXPECT_EQ(qvtNodeGetNext(third), nullptr);
    EXPECT_EQ(qvtNodeGetNext(root), nullptr);
}

TEST_F(TreeTest, FreeingASubtreeUnlinksIt) {
    qvtRefAddChild(second, "LEAF");
    // From here second dangles and must not be used. Were it still linked, TearDown would free it
    // again through root.
    qvtRefFreeTree(second);
    EXPECT_EQ(qvtNodeEnum(root, 1), third);
    EXPECT_EQ(qvtNodeGetNext(first), third);
    EXPECT_EQ(qvtNodeEnum(root, 2), nullptr);
}

TEST_F(TreeTest, PropertyText) {
    char buffer[16];
    ASSERT_NE(qvtNPropGetText(first, "Addr", buffer, 15), 0);
    EXPECT_STREQ(buffer, "17");
    ASSERT_NE(qvtNPropGetText(first, "Name", buffer, 15), 0);
    EXPECT_STREQ(buffer, "Substation 4");
}

TEST_F(TreeTest, PropertyCopiesAtMostMaxCharsAndAZero) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_NE(qvtNPropGetText(first, "Name", buffer, 5), 0);
    EXPECT_STREQ(buffer, "Subst");
    // Five characters fill indexes 0 to 4 and the zero goes to 5, so 6 is the first byte that must
    // stay. Unlike a name's size, the limit excludes the zero, hence 15 for a buffer of 16.
    EXPECT_EQ(buffer[6], 'x');
    ASSERT_NE(qvtNPropGetText(first, "Name", buffer, 0), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(TreeTest, MissingAndEmptyProperties) {
    char buffer[8] = "keep";
    EXPECT_EQ(qvtNPropGetText(first, "Port", buffer, 7), 0);
    EXPECT_EQ(qvtNPropGetText(first, "addr", buffer, 7), 0); // keys are case-sensitive
    EXPECT_EQ(qvtNPropGetText(second, "Addr", buffer, 7), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_NE(qvtNPropGetText(first, "Empty", buffer, 7), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(TreeTest, LastSetWins) {
    qvtRefSetProp(first, "Addr", "18");
    char buffer[8];
    ASSERT_NE(qvtNPropGetText(first, "Addr", buffer, 7), 0);
    EXPECT_STREQ(buffer, "18");
}

// Many keys on one node, some set again: each reads back the text set last; a null text is empty.
TEST_F(TreeTest, ManyPropertiesOnOneNode) {
    // Round 0 sets every key, round 1 those divisible by 3, round 2 those by 4. So k9 ends as 91,
    // k8 as 82 and k12, set three times, as 122.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 5000; ++i)
            if (round == 0 || i % (round + 2) == 0)
                qvtRefSetProp(third, ("k" + std::to_string(i)).c_str(),
                              (std::to_string(i * 10 + round)).c_str());
    qvtRefSetProp(third, "k7", nullptr);
    char buffer[16];
    for (int i = 0; i < 5000; ++i) {
        SCOPED_TRACE(i);
        int last = 0;
        for (int r = 0; r < 3; ++r)
            if (r == 0 || i % (r + 2) == 0) last = r;
        ASSERT_NE(qvtNPropGetText(third, ("k" + std::to_string(i)).c_str(), buffer, 15), 0);
        EXPECT_EQ(buffer, i == 7 ? std::string() : std::to_string(i * 10 + last));
    }
    EXPECT_EQ(qvtNPropGetText(third, "k5000", buffer, 15), 0);
    EXPECT_EQ(qvtNPropGetText(third, "k", buffer, 15), 0);
}

TEST_F(TreeTest, NullsAreTolerated) {
    char buffer[8];
    EXPECT_EQ(qvtNodeGetName(nullptr, buffer, 8), 0);
    EXPECT_EQ(qvtNodeGetName(first, nullptr, 8), 0);
    EXPECT_EQ(qvtNodeEnum(nullptr, 0), nullptr);
    EXPECT_EQ(qvtNodeGetNext(nullptr), nullptr);
    EXPECT_EQ(qvtNPropGetText(nullptr, "Addr", buffer, 7), 0);
    EXPECT_EQ(qvtNPropGetText(first, nullptr, buffer, 7), 0);
    EXPECT_EQ(qvtNPropGetText(first, "Addr", nullptr, 7), 0);
    EXPECT_EQ(qvtRefAddChild(nullptr, "X"), nullptr);
    qvtRefSetProp(nullptr, "A", "B");
    qvtRefFreeTree(nullptr);
}

} // namespace
