// Pure functions of the time corrector: the step guard, the counter conversion, the date text.
#include "timesync/tcor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks stateless helpers with chosen numbers, so no host, port or clock is set up. The guard
// keeps its memory in a record owned by the caller, so each guard row gives that record before the
// call and the value expected after it. Counter and date results are compared exactly, which pins
// rounding and padding as well.
struct GuardCase {
    const char* name;
    int64_t record;
    int64_t deviceMs;
    int64_t localMs;
    bool accept;
    int64_t recordAfter;
};

TEST(TcorStepGuard, DecidesByStepSizeAndSpacing) {
    const int64_t t = 1700000000000;
    // A step is the distance between device and local time: 999 ms passes without touching the
    // record, 1000 ms either way is large. A large step needs a record of 0 or one at least 300000
    // ms behind local time, which then replaces it: t + 299999 is refused, t + 300000 accepted.
    const GuardCase cases[] = {
        {"small step ahead, no record", 0, t, t + 999, true, 0},
        {"small step behind, no record", 0, t, t - 999, true, 0},
        {"small step leaves a record alone", t - 5, t, t + 999, true, t - 5},
        {"first large step ahead is recorded", 0, t, t + 1000, true, t + 1000},
        {"first large step behind is recorded", 0, t, t - 1000, true, t - 1000},
        {"second within spacing refused", t, t + 5000, t + 299999, false, t},
        {"second at spacing accepted", t, t + 5000, t + 300000, true, t + 300000},
        {"stepped clock behind the record refused", t, t + 100000, t - 5000, false, t},
    };
    for (const GuardCase& c : cases) {
        int64_t record = c.record;
        EXPECT_EQ(tcorStepGuard(&record, c.deviceMs, c.localMs), c.accept) << c.name;
        EXPECT_EQ(record, c.recordAfter) << c.name;
    }
}

TEST(TcorStepGuard, ExtremeValuesDoNotOverflow) {
    // Wrapped 64-bit subtraction would give INT64_MAX - INT64_MIN = -1, which would pass for a
    // small step and leave the record at 0.
    int64_t record = 0;
    EXPECT_TRUE(tcorStepGuard(&record, INT64_MIN, INT64_MAX));
    EXPECT_EQ(record, INT64_MAX);
    EXPECT_FALSE(tcorStepGuard(&record, INT64_MIN, INT64_MAX - 1));
    record = INT64_MIN;
    EXPECT_TRUE(tcorStepGuard(&record, 0, INT64_MAX));
    EXPECT_EQ(record, INT64_MAX);
    record = INT64_MAX;
    EXPECT_FALSE(tcorStepGuard(&record, 0, INT64_MIN));
}

TEST(PfcCounterUs, MatchesExactArithmeticWithoutOverflow) {
    struct Case {
        uint64_t counter, freq, us;
    };
    // Expected values: counter * 1000000 / freq computed exactly; several products exceed 64 bits.
    const Case cases[] = {
        {0u, 1000u, 0u},
        {1u, 3579545u, 0u},
        {3579544u, 3579545u, 999999u},
        {3579545u, 3579545u, 1000000u},
        {10000001u, 10000000u, 1000000u},
        {123456789012345u, 3579545u, 34489520040213u},
        {18446744073709u, 1u, 18446744073709000000u},
        {281474976710655u, 14318180u, 19658572298340u},
        {1889006400001234567u, 2995000000u, 630720000000412u},
        {18446744073709551615u, 10000000u, 1844674407370955161u},
    };
    // Fractions are cut off, not rounded: 3579544 counts at 3579545 per second give 999999.
    for (const Case& c : cases)
        EXPECT_EQ(pfcCounterUs(c.counter, c.freq), c.us) << c.counter << "/" << c.freq;
}

TEST(PfcCounterUs, ZeroFrequencyGivesZero) {
    EXPECT_EQ(pfcCounterUs(0, 0), 0u);
    EXPECT_EQ(pfcCounterUs(123456, 0), 0u);
}

TEST(TcorDateText, DayMonthYearTimeAndUnreducedMilliseconds) {
    // Milliseconds are padded to three digits but not limited to three: 65535 makes 25 characters,
    // 26 with the terminator, which still fits.
    char buffer[32];
    EXPECT_EQ(std::string(tcorDateText(buffer, 2009, 3, 5, 14, 7, 9, 250)), "05.03.2009 14:07:09.250");
    EXPECT_EQ(std::string(tcorDateText(buffer, 2023, 11, 14, 22, 13, 20, 1500)), "14.11.2023 22:13:20.1500");
    EXPECT_EQ(std::string(tcorDateText(buffer, 0, 0, 0, 0, 0, 0, 0)), "00.00.0000 00:00:00.000");
    EXPECT_EQ(std::string(tcorDateText(buffer, 1999, 12, 31, 23, 59, 59, 65535)),
              "31.12.1999 23:59:59.65535");
}

} // namespace
