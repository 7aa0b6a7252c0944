// The plain paths of qvsRefSetPlain give the bytes the fast ones give: the check word of every length
// and alignment around the block sizes and of random inputs, the stamp text of every day, of every
// second of a day and of random seconds, taken in an order that moves the minute cache on and back, and
// the conversion of random dates, valid and not, with the last minute kept and without.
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

uint32_t madeOn(int plain, const int (&f)[6]) {
    qvsRefSetPlain(plain);
    return mk_uxtime(f[0], f[1], f[2], f[3], f[4], f[5]);
}

// Fields near and beyond their ranges, each date asked twice and then with another second, so that the
// fast path answers from the minute it keeps.
TEST_F(PlainPaths, ConversionsAgree) {
    uint32_t x = 521288629u;
    for (int i = 0; i < 100000; ++i) {
        int f[6] = {1969 + (int)(next(x) % 139), (int)(next(x) % 14), (int)(next(x) % 33),
                    (int)(next(x) % 25),         (int)(next(x) % 61), (int)(next(x) % 61)};
        if (i % 7 == 0) f[5] = -1;
        const uint32_t plain = madeOn(1, f);
        ASSERT_EQ(madeOn(0, f), plain) << f[0] << '-' << f[1] << '-' << f[2] << ' ' << f[3] << ':' << f[4];
        ASSERT_EQ(madeOn(0, f), plain);
        f[5] = (int)(next(x) % 61);
        ASSERT_EQ(madeOn(0, f), madeOn(1, f));
    }
    const int last[6] = {2106, 2, 7, 6, 28, 15}, beyond[6] = {2106, 2, 7, 6, 28, 16};
    EXPECT_EQ(madeOn(1, last), 4294967295u);
    EXPECT_EQ(madeOn(0, last), 4294967295u);
    EXPECT_EQ(madeOn(0, beyond), 0u);
}

} // namespace
