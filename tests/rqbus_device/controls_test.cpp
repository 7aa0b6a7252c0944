// Controls from configuration: which of several controls with one number is kept, in which order, on
// every pattern of duplicates, beside the first implementation (a scan of the list per node) as oracle.
#include "rqb_fixture.h"

#include "host/config/config.h"

#include <tuple>

namespace rqbt {
namespace {

using Control = std::tuple<uint16_t, uint32_t, uint8_t>; // number, object address, additional

// The property texts of one control node. Null leaves the property unset, which is a different
// case from a text that gives no number, such as "x" or "bad".
struct ControlNode {
    const char* number; // null: no qrbCtlNum
    const char* tma;    // null: no qrbCtlTma
    const char* addit;  // null: no qrbCtlAddit
};

// The first implementation: each node walks the whole list before it is appended.
void oracleAdd(std::vector<Control>& list, uint32_t baseTma, void* node) {
    // The default 0xFFFFFFFF fails the range check below, so a node without a number is dropped in
    // the same way as one with 65536.
    const uint32_t number = ktGetNumber(node, "qrbCtlNum", 0xFFFFFFFFu);
    if (number > 0xFFFF) return;
    // A full address such as "3:7:12" is tried first. Otherwise a plain object number fills the
    // lower 16 bits under the upper 16 of the base. A text that is neither, such as "bad", gives
    // address 0, and the control is still kept.
    uint32_t tma = rqbGetCtlTma(node, "qrbCtlTma");
    if (!tma) {
        const uint32_t objectNumber = ktGetNumber(node, "qrbCtlTma", 0xFFFFFFFFu);
        tma = objectNumber <= 0xFFFF ? (baseTma & 0xFFFF0000u) | objectNumber : 0;
    }
    // Just the number is compared, so the first node wins even with address 0: after 9 with "bad",
    // the later 9 with "3:7:9" is dropped.
    for (const Control& c : list)
        if (std::get<0>(c) == number) return;
    list.emplace_back(uint16_t(number), tma, ktGetChar(node, "qrbCtlAddit", '-') == '+' ? 1 : 0);
}

class ControlsTest : public RqbTest {
  protected:
    std::vector<th::Node*> groups;

    void add(size_t group, const ControlNode& s) {
        // Missing groups are created up to the index asked for, so a position in groups equals the
        // group number of the patterns.
        while (groups.size() <= group)
            groups.push_back(&node->child("TMO_QRB_CTRLS"));
        th::Node& c = groups[group]->child("TMO_QRB_CTRL");
        if (s.number) c.prop("qrbCtlNum", s.number);
        if (s.tma) c.prop("qrbCtlTma", s.tma);
        if (s.addit) c.prop("qrbCtlAddit", s.addit);
    }
    // Call it after attach(), since the base address is read from the device's link.
    std::vector<Control> oracle() {
        std::vector<Control> list;
        const uint32_t base = link()->baseTma;
        for (th::Node* g : groups)
            for (void* c = qvtNodeEnum(*g, 0); c; c = qvtNodeGetNext(c))
                oracleAdd(list, base, c);
        return list;
    }
    // Copies the device's chain in its own order, so comparing it with oracle() checks the order
    // as well as the choice.
    std::vector<Control> kept() {
        std::vector<Control> list;
        for (const RqbControl* c = control()->controls; c; c = c->next)
            list.emplace_back(c->number, c->tma, c->additional);
        return list;
    }
};

struct Pattern {
    const char* name;
    std::vector<std::pair<size_t, ControlNode>> controls; // group, control
};

TEST_F(ControlsTest, DuplicatePatternsKeepWhatTheScanKept) {
    const Pattern patterns[] = {
        {"distinct", {{0, {"1", "10", nullptr}}, {0, {"2", "11", "+"}}, {0, {"3", "3:7:12", nullptr}}}},
        {"one number thrice", {{0, {"5", "1", "+"}}, {0, {"5", "2", nullptr}}, {0, {"5", "3", "+"}}}},
        {"interleaved",
         {{0, {"1", "1", nullptr}},
          {0, {"2", "2", nullptr}},
          {0, {"1", "3", "+"}},
          {0, {"3", "4", nullptr}},
          {0, {"2", "5", "+"}},
          {0, {"3", "6", nullptr}}}},
        {"descending then again",
         {{0, {"3", "1", nullptr}},
          {0, {"2", "2", nullptr}},
          {0, {"1", "3", nullptr}},
          {0, {"1", "4", nullptr}},
          {0, {"2", "5", nullptr}},
          {0, {"3", "6", nullptr}}}},
        {"across groups",
         {{0, {"7", "1", nullptr}}, {1, {"8", "2", nullptr}}, {1, {"7", "3", "+"}}, {2, {"8", "4", "+"}}}},
        {"one number, several spellings",
         {{0, {"16", "1", nullptr}},
          {0, {"0x10", "2", "+"}},
          {0, {"$10", "3", nullptr}},
          {0, {"0X10", "4", nullptr}}}},
        {"the ends of the range",
         {{0, {"0", "1", nullptr}},
          {0, {"65535", "2", nullptr}},
          {0, {"65536", "3", nullptr}},
          {0, {"0", "4", "+"}},
          {0, {"65535", "5", "+"}},
          {0, {"65536", "6", nullptr}}}},
        {"ignored nodes between",
         {{0, {nullptr, "1", nullptr}},
          {0, {"x", "2", nullptr}},
          {0, {"4", nullptr, nullptr}},
          {0, {nullptr, "3", "+"}},
          {0, {"4", "5", "+"}},
          {0, {"-1", "6", nullptr}}}},
        {"a first without an address",
         {{0, {"9", "bad", nullptr}}, {0, {"9", "3:7:9", "+"}}, {1, {"9", "10", nullptr}}}},
    };
    for (const Pattern& p : patterns) {
        SCOPED_TRACE(p.name);
        // The fixture is set up anew for each pattern, and the group pointers are dropped with it;
        // otherwise add() would go on filling the groups of the pattern before.
        SetUp();
        groups.clear();
        node->prop("qrbBaseTma", "3:7");
        for (const auto& [group, control] : p.controls)
            add(group, control);
        ASSERT_NE(attach(), nullptr);
        EXPECT_EQ(kept(), oracle());
        EXPECT_EQ(host.errors(), "");
        port->free();
    }
}

// Many controls, numbers drawn with repeats from a small range, in a fixed pseudo-random order.
TEST_F(ControlsTest, ManyDuplicatesKeepWhatTheScanKept) {
    node->prop("qrbBaseTma", "3:7");
    uint32_t x = 12345;
    // A linear congruential generator on wrapping 32-bit arithmetic. The shift drops the low bits,
    // whose periods are short: the lowest one merely alternates.
    const auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 8; };
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        const std::string number = std::to_string(next() % 700);
        const std::string tma = std::to_string(next() % 65536);
        add(next() % 3, {number.c_str(), tma.c_str(), next() & 1 ? "+" : nullptr});
    }
    ASSERT_NE(attach(), nullptr);
    const std::vector<Control> want = oracle();
    // 3000 draws from 700 numbers should leave about 690 distinct ones. The two bounds prove that
    // the list is well filled and that repeats were really dropped, so the comparison below means
    // something.
    EXPECT_GT(want.size(), 600u);
    EXPECT_LT(want.size(), 700u + 1);
    EXPECT_EQ(kept(), want);
}

} // namespace
} // namespace rqbt
