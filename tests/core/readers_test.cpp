// Property readers: the number grammar, flags, characters and the Tma texts.
#include "core_fixture.h"
#include "host/config/config.h"

namespace core {
namespace {

// Feeds property texts to the readers and compares the values they return. A node holds one
// property that is rewritten for each case, so number, flag, character and text readers see it as
// the host would supply it; the scanner and the Tma readers take plain strings. The default is an
// unlikely number, which lets a fallback be told apart from a parsed value. None of these tests
// needs a started host.
constexpr uint32_t kDefault = 0xDEFA17u;

// "$" or "0x" selects base 16 and the rest is scanned from there, so blanks, a sign or another
// "0x" may follow. Scanning stops at the first foreign character. Without any digit the default is
// returned, yet "0x" gives 0 because its zero counts as a digit. Negative numbers wrap:
// "-4294967295" gives 1. In the length cases the 5 is read as character 49 but not as character
// 50.
TEST(Readers, NumberGrammar) {
    struct Case {
        std::string text;
        uint32_t expected;
    };
    const Case cases[] = {
        {"$1F", 31},
        {"0x1f", 31},
        {"0X1F", 31},
        {"12abc", 12},
        {"$", kDefault},
        {"0xZ", 0},
        {"0x", 0},
        {"-1", 0xFFFFFFFFu},
        {" 7", 7},
        {"\t\n 7 ", 7},
        {"", kDefault},
        {" ", kDefault},
        {"abc", kDefault},
        {"+5", 5},
        {"-", kDefault},
        {"+", kDefault},
        {"- 5", kDefault},
        {"007", 7},
        {"1e3", 1},
        {"$-1", 0xFFFFFFFFu},
        {"$ 1f", 31},
        {"$0x10", 16},
        {"$0xg", 0},
        {"$g", kDefault},
        {"0x0x10", 16},
        {"0x-10", 0xFFFFFFF0u},
        {"0x 1f", 31},
        {"x1f", kDefault},
        {"$FFFFFFFF", 0xFFFFFFFFu},
        {"4294967295", 0xFFFFFFFFu},
        {"-4294967295", 1},
        {"-2147483648", 0x80000000u},
        // Beyond 32 bits the number saturates, whatever its sign.
        {"4294967296", 0xFFFFFFFFu},
        {"99999999999999999999999", 0xFFFFFFFFu},
        {"-4294967296", 0xFFFFFFFFu},
        {"$100000000", 0xFFFFFFFFu},
        {"0x123456789", 0xFFFFFFFFu},
        // Only 49 characters are read.
        {std::string(49, '0') + "5", 0},
        {std::string(48, '0') + "5", 5},
        {"$" + std::string(47, '0') + "A", 10},
        {"$" + std::string(48, '0') + "A", 0},
    };
    th::Node node("TMO_QRBUS");
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        node.prop("k", c.text);
        EXPECT_EQ(ktGetNumber(node, "k", kDefault), c.expected);
    }
    // An absent property, an empty name and a null name all lead to the default.
    EXPECT_EQ(ktGetNumber(node, "missing", kDefault), kDefault);
    EXPECT_EQ(ktGetNumber(node, "", kDefault), kDefault);
    EXPECT_EQ(ktGetNumber(node, nullptr, kDefault), kDefault);
}

TEST(Readers, ScanNumberCountsWhatItTakes) {
    uint32_t v = 99;
    // Five characters are taken: two blanks, the sign and two digits.
    EXPECT_EQ(ktScanNumber("  -12:", 10, &v), 5);
    EXPECT_EQ(v, 0u - 12u);
    EXPECT_EQ(ktScanNumber("0x1Fz", 16, &v), 4);
    EXPECT_EQ(v, 31u);
    // No hex digit follows the "x", so just the zero is taken and the "x" is left for the caller.
    EXPECT_EQ(ktScanNumber("0xz", 16, &v), 1);
    EXPECT_EQ(v, 0u);
    // When nothing is taken the result is 0 and the output keeps its old value, here 99. The
    // output pointer may be null.
    v = 99;
    EXPECT_EQ(ktScanNumber(":1", 10, &v), 0);
    EXPECT_EQ(ktScanNumber("", 10, &v), 0);
    EXPECT_EQ(ktScanNumber(nullptr, 10, &v), 0);
    EXPECT_EQ(ktScanNumber("fF", 10, &v), 0);
    EXPECT_EQ(v, 99u);
    EXPECT_EQ(ktScanNumber("1", 10, nullptr), 1);
}

// The first character alone decides, and blanks are not skipped, so " +" falls back. The default 7
// differs from both results, 0 and 1.
TEST(Readers, Flags) {
    th::Node node("TMO_XALT");
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"+", 1}, {"+no", 1}, {"-", 0}, {"-yes", 0}, {"1", 7}, {"0", 7}, {"", 7}, {" +", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        node.prop("f", c.text);
        EXPECT_EQ(ktGetFlag(node, "f", 7), c.expected);
    }
    EXPECT_EQ(ktGetFlag(node, "absent", 1), 1);
    EXPECT_EQ(ktGetFlag(node, "", 0), 0);
}

// A property that exists but is empty gives the null character, not the default.
TEST(Readers, Characters) {
    th::Node node("TMO_QRBUS");
    EXPECT_EQ(ktGetChar(node, "c", '1'), '1');
    EXPECT_EQ(ktGetChar(node, nullptr, '-'), '-');
    node.prop("c", "");
    EXPECT_EQ(ktGetChar(node, "c", '1'), '\0');
    node.prop("c", "0abc");
    EXPECT_EQ(ktGetChar(node, "c", '1'), '0');
}

TEST(Readers, TextOfAtMostTheGivenLength) {
    th::Node node("TMO_QRBUS");
    // The limit of 10 does not count the terminator, so the buffer needs 11 bytes.
    char buffer[11];
    std::memset(buffer, 'Z', sizeof buffer);
    // A missing property also empties the buffer; the return value tells it from one that is
    // present but empty.
    EXPECT_FALSE(ktGetText(node, "t", buffer, 10));
    EXPECT_STREQ(buffer, "");
    node.prop("t", std::string(30, 'a'));
    EXPECT_TRUE(ktGetText(node, "t", buffer, 10));
    EXPECT_STREQ(buffer, std::string(10, 'a').c_str());
    node.prop("t", "");
    EXPECT_TRUE(ktGetText(node, "t", buffer, 10));
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(ktGetText(node, "", buffer, 10));
}

// The parts are packed as 8, 8 and 16 bits. The first may be 0 to 255, the second 1 to 255 and the
// third 1 to 65534, so a valid Tma is not 0 and 0 can stand for a bad text. Blanks may precede a
// number but not a colon. 4294967297 would wrap to 1 in 32 bits and must be refused, not
// truncated.
TEST(Readers, Tma) {
    const struct {
        const char* text;
        uint32_t expected;
    } cases[] = {
        {"1:2:3", (1u << 24) | (2u << 16) | 3u},
        {"0:1:1", (1u << 16) | 1u},
        {"255:255:65534", 0xFFFFFFFEu},
        {"256:1:1", 0},
        {"1:0:1", 0},
        {"1:256:1", 0},
        {"1:2:0", 0},
        {"1:2:65535", 0},
        {"1:2:65536", 0},
        {"1:2", 0},
        {"1", 0},
        {"", 0},
        {"1: 2: 3", (1u << 24) | (2u << 16) | 3u},
        {" 1:\t2:\n3", (1u << 24) | (2u << 16) | 3u},
        {"1 :2:3", 0},
        {"1:2 :3", 0},
        {"+1:+2:+3", (1u << 24) | (2u << 16) | 3u},
        {"-1:2:3", 0},
        {"1:2:-3", 0},
        {"1:2:3xyz", (1u << 24) | (2u << 16) | 3u},
        {"1:2:3:4", (1u << 24) | (2u << 16) | 3u},
        {"4294967297:1:1", 0},
        {"1:4294967298:1", 0},
        {"a:b:c", 0},
        {"0x1:2:3", 0},
        {"1;2;3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ktGetTma(c.text), c.expected);
    }
    EXPECT_EQ(ktGetTma(nullptr), 0u);
}

// The base has two parts and leaves the low 16 bits zero: "3:4" gives 0x03040000. Text after the
// second number is ignored, but that number must still be 1 to 255.
TEST(Readers, TmaBase) {
    const struct {
        const char* text;
        uint32_t expected;
    } cases[] = {
        {"3:4", (3u << 24) | (4u << 16)},
        {"3:0", 0},
        {"0:255", 0x00FF0000u},
        {"255:1", 0xFF010000u},
        {"256:1", 0},
        {"3:256", 0},
        {"3", 0},
        {"3:", 0},
        {" 3: 4", (3u << 24) | (4u << 16)},
        {"3:4:5", (3u << 24) | (4u << 16)},
        {"3 :4", 0},
        {"-3:4", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ktGetTmaBase(c.text), c.expected);
    }
    EXPECT_EQ(ktGetTmaBase(nullptr), 0u);
}

} // namespace
} // namespace core
