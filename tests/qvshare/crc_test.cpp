/*
 * Checks qvsCrc32 against known results of the standard CRC-32 and against a bit-by-bit
 * calculation. The known texts pin down the function itself; the sweep over lengths and offsets
 * then holds its faster path to the same answers.
 */
#include "qvshare/qvshare_ref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Crc32, CheckValue) {
    EXPECT_EQ(qvsCrc32("123456789", 9), 0xCBF43926u);
}

TEST(Crc32, KnownTexts) {
    struct Case {
        std::string text;
        uint32_t crc;
    };
    // The rows of 32 equal bytes need the explicit size: a length found by searching for the
    // terminator would be 0 for the zeros.
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"message digest", 0x20159D7Fu},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string(32, '\0'), 0x190A55ADu},
        {std::string(32, '\xFF'), 0xFF6CAB0Bu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvsCrc32(c.text.data(), static_cast<uint32_t>(c.text.size())), c.crc)
            << '"' << c.text << '"';
}

TEST(Crc32, NullDataIsEmpty) {
    EXPECT_EQ(qvsCrc32(nullptr, 10), 0u);
}

TEST(Crc32, EveryByteCounts) {
    std::vector<uint8_t> data(64, 0x5A);
    const uint32_t base = qvsCrc32(data.data(), 64);
    for (size_t i = 0; i < data.size(); ++i) {
        // Flips one bit and puts it back below, so each round differs from the base in a single
        // byte.
        data[i] ^= 1;
        EXPECT_NE(qvsCrc32(data.data(), 64), base) << i;
        data[i] ^= 1;
    }
}

// Long inputs take the wide path: every length around its block sizes and every alignment gives the
// bit-by-bit answer.
TEST(Crc32, EveryLengthAndAlignment) {
    auto bitwise = [](const uint8_t* p, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            c ^= p[i];
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return ~c;
    };
    std::vector<uint8_t> data(1200);
    // A xorshift generator with a fixed start gives the same bytes in each run. The start must not
    // be 0, which would stay 0.
    uint32_t x = 2463534242u;
    for (uint8_t& b : data) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = (uint8_t)x;
    }
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t n = 0; n <= 300; ++n)
            ASSERT_EQ(qvsCrc32(data.data() + offset, (uint32_t)n), bitwise(data.data() + offset, n))
                << "offset " << offset << ", length " << n;
    // 3 + 1197 = 1200, so this long input ends exactly at the end of the data.
    EXPECT_EQ(qvsCrc32(data.data() + 3, 1197), bitwise(data.data() + 3, 1197));
    const std::vector<uint8_t> ones(269, 0xFF);
    EXPECT_EQ(qvsCrc32(ones.data(), 269), bitwise(ones.data(), 269));
}

} // namespace
