// The trace fragments' number formatting gives printf's characters (a NaN of either sign "nan", as the
// DLL's C library writes it); stamps decoded with a frame's cache give what the host library gives for
// each stamp.
#include "host/diag/fast_format.h"
#include "rqbus/data/item_trace.h"
#include "testhost/testhost.h"

#include "host/qvs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string fixed6(float value) {
    char text[KT_FIXED6_MAX + 1];
    *ktPutFixed6(text, value) = 0;
    return text;
}
std::string printfFixed(float value) {
    char text[128];
    snprintf(text, sizeof text, "%f", (double)value);
    return text;
}
float fromBits(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}
// The formatter as it was before its rounding was made to test the usual case first: the new one must
// give its characters for every value.
std::string fixed6Before(float value) {
    char text[KT_FIXED6_MAX + 1];
    char* out = text;
    const double magnitude = std::fabs((double)value);
    if (!(magnitude < 4294967296.0)) {
        out = ktPutFixed6Wide(out, value);
    } else {
        if (std::signbit(value)) *out++ = '-';
        uint32_t whole = (uint32_t)(int64_t)magnitude;
        const double scaled = (magnitude - (double)whole) * 1e6;
        uint32_t micros = (uint32_t)(int32_t)scaled;
        const double rest = scaled - (double)micros;
        if (rest > 0.5 || (rest == 0.5 && (micros & 1))) ++micros;
        if (micros == 1000000) {
            ++whole;
            micros = 0;
        }
        out = ktPutUnsigned(out, whole);
        *out++ = '.';
        out = ktPutSix(out, micros);
    }
    *out = 0;
    return text;
}

TEST(FastFormat, UnsignedAndHexAsPrintf) {
    const uint32_t cases[] = {0,        1,         9,         10,         99,         100,
                              101,      999,       1000,      9999,       10000,      65535,
                              99999,    100000,    999999,    1000000,    9999999,    10000000,
                              99999999, 100000000, 999999999, 1000000000, 4294967295u};
    for (uint32_t v : cases) {
        char mine[16], theirs[16];
        *ktPutUnsigned(mine, v) = 0;
        snprintf(theirs, sizeof theirs, "%u", (unsigned)v);
        EXPECT_STREQ(mine, theirs);
    }
    for (unsigned v = 0; v < 256; ++v) {
        char mine[4] = {}, theirs[4];
        ktPutHex2(mine, (uint8_t)v);
        snprintf(theirs, sizeof theirs, "%02X", v);
        EXPECT_STREQ(mine, theirs);
    }
    for (unsigned v = 0; v < 1000; ++v) {
        char mine[4], theirs[4];
        *ktPutThree(mine, v) = 0;
        snprintf(theirs, sizeof theirs, "%03u", v);
        EXPECT_STREQ(mine, theirs);
    }
}

TEST(FastFormat, ByteAsPrintf) {
    for (unsigned v = 0; v < 256; ++v) {
        char mine[8], theirs[8];
        mine[ktByteDigits(mine, v)] = 0;
        snprintf(theirs, sizeof theirs, "%u", v);
        EXPECT_STREQ(mine, theirs);
    }
}

TEST(FastFormat, FixedSixAsPrintf) {
    const float inf = std::numeric_limits<float>::infinity();
    // Among the edges, 4294.9673 and 4294.9678 lie just below and just above 2^32 millionths,
    // 4294967040 is the last float below 2^32, and 1.4e-45 is the smallest subnormal.
    const float cases[] = {
        0.0f,          -0.0f,         1.5f,           -1.5f,           0.5f,           100.25f,
        1e-7f,         -1e-7f,        5e-7f,          4.9999997e-7f,   0.0000005f,     0.0000015f,
        0.0000025f,    123456.789f,   4294.9673f,     4294.9678f,      16777216.0f,    1e10f,
        1.8446744e19f, 3.4028235e38f, -3.4028235e38f, 1.17549435e-38f, 1.4e-45f,       inf,
        -inf,          std::nanf(""), -std::nanf(""), 4294967040.0f,   -4294967040.0f, 4294967296.0f,
        99999.99f,     -12345.678f};
    for (float v : cases)
        EXPECT_EQ(fixed6(v), std::isnan(v) ? "nan" : printfFixed(v)) << v;
    // Ties of the sixth decimal: k/128 is k * 7812.5 millionths, halfway for odd k, rounded to even.
    for (int k = 1; k < 300; ++k) {
        // For k = 1 the 7812.5 millionths become 0.007812, for k = 3 the 23437.5 become 0.023438:
        // both go to the even digit.
        const float v = std::ldexp((float)k, -7);
        EXPECT_EQ(fixed6(v), printfFixed(v)) << k;
    }
    for (int e = -30; e <= 30; ++e) {
        // The factor is the next float above 1, so each value lies one step above a power of two.
        const float v = std::ldexp(1.0f, e) * 1.0000001f;
        EXPECT_EQ(fixed6(v), printfFixed(v)) << v;
    }
    // The fixed seed repeats the same sequence in each run, and a failure prints the bits from
    // which fromBits can rebuild the value.
    std::mt19937 random(20251218);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t bits = (uint32_t)random();
        const float v = fromBits(bits);
        // NaNs are compared with a fixed text because printf may write a sign in front of them.
        ASSERT_EQ(fixed6(v), std::isnan(v) ? "nan" : printfFixed(v)) << std::hex << bits;
    }
}

// Every exponent of both signs, each with the low 2048 and the high 2048 mantissas and 2048 others at
// random: about 3 million values, each as the earlier formatter wrote it. (All 2^32 bit patterns were
// compared when the rounding changed.)
TEST(FastFormat, FixedSixAsBefore) {
    std::mt19937 random(20270102);
    for (uint32_t biased = 0; biased < 256; ++biased) {
        for (uint32_t sign = 0; sign < 2; ++sign) {
            const uint32_t top = sign << 31 | biased << 23;
            for (uint32_t low = 0; low < 2048; ++low) {
                const uint32_t mantissas[] = {low, 0x7FFFFF - low, (uint32_t)random() & 0x7FFFFF};
                for (uint32_t mantissa : mantissas) {
                    const float v = fromBits(top | mantissa);
                    ASSERT_EQ(fixed6(v), fixed6Before(v)) << std::hex << (top | mantissa);
                }
            }
        }
    }
}

// The cache only saves calls: every stamp of a run decodes and reads as it does alone. A cache serves one
// frame, in the language of its time.
TEST(StampCache, SameAnswersAsWithout) {
    th::Host::get().reset();
    const uint8_t stamps[][7] = {
        {0x10, 0x27, 0x2D, 0x0C, 0x0F, 0x03, 0x18}, {0x11, 0x27, 0x2D, 0x0C, 0x0F, 0x03, 0x18},
        {0xF8, 0x2A, 0x2D, 0x0C, 0x0F, 0x03, 0x18}, {0x10, 0x27, 0xAD, 0x0C, 0x0F, 0x03, 0x18},
        {0x10, 0x27, 0xED, 0x0C, 0x0F, 0x03, 0x18}, {0x10, 0x27, 0x2D, 0x0C, 0x1F, 0x02, 0x18},
        {0x60, 0xEA, 0x2D, 0x0C, 0x0F, 0x03, 0x18}, {0x10, 0x27, 0x2D, 0x0C, 0x0F, 0x03, 0x18},
        {0x10, 0x27, 0x2D, 0xEC, 0xEF, 0xF3, 0x98}, {0x10, 0x27, 0x2E, 0x0C, 0x0F, 0x03, 0x18},
        {0x10, 0x27, 0x2E, 0x0C, 0x0F, 0x03, 0x64}, {0x10, 0x27, 0x2E, 0x0C, 0x0F, 0x03, 0x18},
    };
    for (int lang = 0; lang < 2; ++lang) {
        qvsIF_LANG = lang;
        RqbStampCache cache;
        for (const auto& s : stamps) {
            const RqbStamp alone = rqbDecodeTimeStamp(s);
            const RqbStamp cached = rqbDecodeStamp(s, &cache);
            EXPECT_EQ(cached.seconds, alone.seconds);
            EXPECT_EQ(cached.ms, alone.ms);
            EXPECT_EQ(cached.marks, alone.marks);
            char expected[64], text[RQB_ITEM_TIME_TEXT_SIZE];
            rqbTimeStampText(s, expected);
            *rqbPutItemTime(text, s, cached, &cache) = 0;
            EXPECT_EQ(std::string(text), std::string(" ") + expected);
        }
    }
    qvsIF_LANG = 1;
}

} // namespace
