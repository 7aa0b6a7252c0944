// The emulated tick counter and system clock: they move when told, without sleeping.
#include "platform/posix/emu.h"

#include <gtest/gtest.h>

namespace {

// The tests set the tick counter or the clock to a known value, move it with the emu controls, and
// read it through the platform calls. Most of them freeze the time, so exact values can be
// compared; where it runs, only a window is checked. For the calendar, an instant is read as
// fields, the clock is moved elsewhere, and setting those fields has to bring the instant back.
// The reset around each test returns both counters to real time, so a frozen value cannot leak
// into another test.
class EmuTime : public testing::Test {
  protected:
    void SetUp() override { emuReset(); }
    void TearDown() override { emuReset(); }
};

TEST_F(EmuTime, TickFreezesAdvancesAndWraps) {
    emuSetTick(1000);
    EXPECT_EQ(plTickCount(), 1000u);
    EXPECT_EQ(plTickCount(), 1000u);
    emuAdvanceTick(20000);
    EXPECT_EQ(plTickCount(), 21000u);
    emuSetTick(0xFFFFFFF0u);
    // The counter has 32 bits: 0xFFFFFFF0 + 0x20 is 0x100000010, of which 0x10 remains.
    emuAdvanceTick(0x20);
    EXPECT_EQ(plTickCount(), 0x10u);
}

TEST_F(EmuTime, TickFollowsRealTimeFromWhereItStood) {
    emuSetTick(500000);
    // The counter goes on from the 500000 set above and does not jump to the machine's own value.
    // The upper bound leaves 10 seconds for a slow run.
    emuTickFollowsRealTime();
    const uint32_t t = plTickCount();
    EXPECT_GE(t, 500000u);
    EXPECT_LT(t, 510000u);
    emuAdvanceTick(300000); // also moves a running counter
    EXPECT_GE(plTickCount(), t + 300000u);
}

// An instant in milliseconds since the start of 1970, negative before it, with its fields. The day
// of the week counts from Sunday = 0, so the Thursday 1970-01-01 has 4.
struct CalendarCase {
    int64_t ms;
    PlSystemTime st; // year, month, day of week, day, hour, minute, second, ms
};

// The cases cover the leap day of 2000, the first of March in 2100, which has no leap day, and the
// start of 1601. At -1 the time has to round down to the last millisecond of 1969, not towards
// zero.
const CalendarCase calendarCases[] = {
    {0, {1970, 1, 4, 1, 0, 0, 0, 0}},
    {-1, {1969, 12, 3, 31, 23, 59, 59, 999}},
    {951782400000LL, {2000, 2, 2, 29, 0, 0, 0, 0}},
    {1797552000123LL, {2026, 12, 5, 18, 0, 0, 0, 123}},
    {4107542400000LL, {2100, 3, 1, 1, 0, 0, 0, 0}},
    {-11644473600000LL, {1601, 1, 1, 1, 0, 0, 0, 0}},
    {1709251199999LL, {2024, 2, 4, 29, 23, 59, 59, 999}},
    {4102444799000LL, {2099, 12, 4, 31, 23, 59, 59, 0}},
};

TEST_F(EmuTime, SystemTimeReadsTheFrozenClock) {
    for (const auto& c : calendarCases) {
        emuSetClockMs(c.ms);
        PlSystemTime st{};
        plGetSystemTime(&st);
        EXPECT_EQ(st.wYear, c.st.wYear) << c.ms;
        EXPECT_EQ(st.wMonth, c.st.wMonth) << c.ms;
        EXPECT_EQ(st.wDayOfWeek, c.st.wDayOfWeek) << c.ms;
        EXPECT_EQ(st.wDay, c.st.wDay) << c.ms;
        EXPECT_EQ(st.wHour, c.st.wHour) << c.ms;
        EXPECT_EQ(st.wMinute, c.st.wMinute) << c.ms;
        EXPECT_EQ(st.wSecond, c.st.wSecond) << c.ms;
        EXPECT_EQ(st.wMilliseconds, c.st.wMilliseconds) << c.ms;
        // And back: setting the same fields lands on the same instant.
        emuSetClockMs(0);
        ASSERT_EQ(plSetSystemTime(&c.st), 1) << c.ms;
        EXPECT_EQ(emuClockMs(), c.ms);
    }
}

TEST_F(EmuTime, SetAndReadBackAcrossTheRange) {
    // Dates spread over the whole SYSTEMTIME range, every calendar path, converted both ways.
    uint64_t x = 88172645463325252ULL;
    const int64_t lowest = -11644473600000LL, span = 910692730085477LL - lowest; // 1601..30827
    for (int i = 0; i < 5000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // The remainder is taken unsigned because x uses all 64 bits. The result is at least
        // lowest and stays below the upper end.
        const int64_t ms = lowest + (int64_t)(x % (uint64_t)span);
        emuSetClockMs(ms);
        PlSystemTime st{};
        plGetSystemTime(&st);
        emuSetClockMs(0);
        ASSERT_EQ(plSetSystemTime(&st), 1) << ms;
        ASSERT_EQ(emuClockMs(), ms);
    }
}

TEST_F(EmuTime, ReadingsOfOneDayAndItsNeighbours) {
    // Midnight of 2024-02-29 (a Thursday), then times of the same day, the day before and the day after
    // in an order that goes back and forth.
    const int64_t midnight = 1709164800000LL, day = 86400000LL;
    // Changing between days in both directions would expose day fields remembered from an earlier
    // reading.
    const int64_t order[] = {midnight + 1,   midnight + day - 1,  midnight - 1,   midnight,
                             midnight + day, midnight + 43200000, midnight - day, midnight + 2 * day - 1};
    for (const int64_t ms : order) {
        emuSetClockMs(ms);
        PlSystemTime st{};
        plGetSystemTime(&st);
        // Whole days from midnight, rounded down. One millisecond before midnight, -1 - day + 1
        // gives -day and so -1, where a plain division would give 0.
        const int64_t days = (ms >= midnight ? ms - midnight : ms - midnight - day + 1) / day;
        // Day 0 is a Thursday, 4. Adding 7 keeps the sum positive: for -1 it is 10, and 10 % 7 is
        // 3, a Wednesday.
        EXPECT_EQ(st.wDayOfWeek, (uint16_t)((4 + days + 7) % 7)) << ms;
        emuSetClockMs(0);
        ASSERT_EQ(plSetSystemTime(&st), 1) << ms;
        EXPECT_EQ(emuClockMs(), ms);
    }
}

TEST_F(EmuTime, ClockAdvancesAndFollowsRealTime) {
    emuSetClockMs(1000000);
    // A negative step moves the clock back.
    emuAdvanceClockMs(-400);
    EXPECT_EQ(emuClockMs(), 999600);
    emuClockFollowsRealTime();
    const int64_t now = emuClockMs();
    // The clock runs on from 999600, shortly after the start of 1970, and does not jump to today's
    // date.
    EXPECT_GE(now, 999600);
    EXPECT_LT(now, 1100000);
}

TEST_F(EmuTime, SetSystemTimeMovesARunningClock) {
    const PlSystemTime target{2030, 6, 0, 15, 12, 30, 45, 500};
    // Nothing has frozen the clock since the reset, so it keeps running from the new time. That is
    // why only the coarse fields are compared exactly and the instant gets a window of one minute.
    ASSERT_EQ(plSetSystemTime(&target), 1);
    EXPECT_EQ(emuSetSystemTimeCalls(), 1u);
    PlSystemTime st{};
    plGetSystemTime(&st);
    EXPECT_EQ(st.wYear, 2030);
    EXPECT_EQ(st.wMonth, 6);
    EXPECT_EQ(st.wDay, 15);
    EXPECT_EQ(st.wDayOfWeek, 6); // a Saturday: the given day of week is ignored
    EXPECT_EQ(st.wHour, 12);
    const int64_t set = 1907757045500LL;
    EXPECT_GE(emuClockMs(), set);
    EXPECT_LT(emuClockMs(), set + 60000);
}

TEST_F(EmuTime, SetSystemTimeRefusesFieldsOutOfRange) {
    // Each entry breaks one rule: day 29 in a February without it, including 1900, a month, day or
    // time field outside its range, or a date before 1601.
    const PlSystemTime bad[] = {
        {2023, 2, 0, 29, 0, 0, 0, 0},  {2024, 13, 0, 1, 0, 0, 0, 0}, {2024, 0, 0, 1, 0, 0, 0, 0},
        {2024, 4, 0, 31, 0, 0, 0, 0},  {2024, 1, 0, 0, 0, 0, 0, 0},  {2024, 1, 0, 1, 24, 0, 0, 0},
        {2024, 1, 0, 1, 0, 60, 0, 0},  {2024, 1, 0, 1, 0, 0, 60, 0}, {2024, 1, 0, 1, 0, 0, 0, 1000},
        {1600, 12, 0, 31, 0, 0, 0, 0}, {1900, 2, 0, 29, 0, 0, 0, 0},
    };
    emuSetClockMs(5000);
    for (const auto& st : bad) {
        plSetLastError(0);
        EXPECT_EQ(plSetSystemTime(&st), 0) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        EXPECT_EQ(plGetLastError(), 87u);
    }
    EXPECT_EQ(plSetSystemTime(nullptr), 0);
    // A refused call leaves the clock alone and is not counted.
    EXPECT_EQ(emuClockMs(), 5000);
    EXPECT_EQ(emuSetSystemTimeCalls(), 0u);
}

TEST_F(EmuTime, SetSystemTimeFailureCarriesItsErrorCode) {
    emuSetClockMs(5000);
    // The given code becomes the last error of the failing call; passing 0 further down ends the
    // failure.
    emuFailSetSystemTime(PL_ERROR_PRIVILEGE_NOT_HELD);
    const PlSystemTime st{2024, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(plSetSystemTime(&st), 0);
    EXPECT_EQ(plGetLastError(), PL_ERROR_PRIVILEGE_NOT_HELD);
    EXPECT_EQ(emuClockMs(), 5000);
    EXPECT_EQ(emuSetSystemTimeCalls(), 0u);
    emuFailSetSystemTime(0);
    EXPECT_EQ(plSetSystemTime(&st), 1);
    EXPECT_EQ(emuClockMs(), 1704067200000LL);
}

TEST_F(EmuTime, ResetFollowsRealTimeAgain) {
    emuSetTick(7);
    emuSetClockMs(7);
    emuReset();
    EXPECT_NE(plTickCount(), 7u);
    // The bound lies in 2020, so the clock is back at the real date. This differs from
    // emuClockFollowsRealTime, which continues from the value that was set.
    EXPECT_GT(emuClockMs(), 1600000000000LL);
}

} // namespace
