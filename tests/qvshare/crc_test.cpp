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
        data[i] ^= 1;
        EXPECT_NE(qvsCrc32(data.data(), 64), base) << i;
        data[i] ^= 1;
    }
}

} // namespace
