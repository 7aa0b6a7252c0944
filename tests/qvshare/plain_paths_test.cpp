// The plain paths of qvsRefSetPlain give the bytes the fast ones give: the check word of every length
// and alignment around the block sizes and of random inputs, the stamp text of every day, of every
// second of a day and of random seconds, taken in an order that moves the day cache on and back.
#include "qvshare/qvshare_ref.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct PlainPaths : ::testing::Test {
    void TearDown() override { qvsRefSetPlain(0); }
};

uint32_t next(uint32_t& x) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    return x;
}

uint32_t crcOn(int plain, const uint8_t* p, uint32_t n) {
    qvsRefSetPlain(plain);
    return qvsCrc32(p, n);
}

// The whole buffer, so that a path writing more or less than the other shows.
std::string textOn(int plain, uint32_t seconds) {
    qvsRefSetPlain(plain);
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(sprint_uxtime(seconds, buffer), buffer);
    return std::string(buffer, sizeof buffer);
}

TEST_F(PlainPaths, CheckWordsAgree) {
    std::vector<uint8_t> data(1200);
    uint32_t x = 2463534242u;
    for (uint8_t& b : data)
        b = (uint8_t)next(x);
    for (uint32_t offset = 0; offset < 16; ++offset)
        for (uint32_t n = 0; n <= 300; ++n)
            ASSERT_EQ(crcOn(1, data.data() + offset, n), crcOn(0, data.data() + offset, n))
                << "offset " << offset << ", length " << n;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t offset = next(x) % 64, n = next(x) % (uint32_t)(data.size() - offset);
        ASSERT_EQ(crcOn(1, data.data() + offset, n), crcOn(0, data.data() + offset, n)) << offset << ' ' << n;
    }
    EXPECT_EQ(crcOn(1, reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(crcOn(1, nullptr, 10), 0u);
}

TEST_F(PlainPaths, StampTextsAgree) {
    for (uint64_t seconds = 0; seconds <= UINT32_MAX; seconds += 86400) {
        for (uint32_t s :
             {(uint32_t)seconds, (uint32_t)(seconds + 86399 > UINT32_MAX ? UINT32_MAX : seconds + 86399)})
            ASSERT_EQ(textOn(1, s), textOn(0, s)) << s;
    }
    for (uint32_t seconds = 1710460800u; seconds < 1710460800u + 86400; ++seconds)
        ASSERT_EQ(textOn(1, seconds), textOn(0, seconds)) << seconds;
    uint32_t x = 88172645u;
    for (int i = 0; i < 100000; ++i) {
        const uint32_t s = next(x);
        ASSERT_EQ(textOn(1, s), textOn(0, s)) << s;
    }
    for (uint32_t s : {0u, 59u, 86400u, 951825600u, 4107542400u, UINT32_MAX})
        EXPECT_EQ(textOn(1, s), textOn(0, s)) << s;
    EXPECT_STREQ(textOn(1, 1710506710u).c_str(), "15.03.2024 12:45:10");
    qvsRefSetPlain(1);
    EXPECT_EQ(sprint_uxtime(0, nullptr), nullptr);
}

} // namespace
