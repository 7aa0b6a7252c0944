// The host's clock reads the emulated machine's system clock.
#include "platform/posix/emu.h"
#include "qvshare/qvshare_ref.h"

#include <gtest/gtest.h>

namespace {

// The emulated clock is global state, so it is reset on both sides of a test: a time set here must
// not reach the next test, nor one left earlier reach this.
class ClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        emuReset();
        qvsRefReset();
    }
    void TearDown() override { emuReset(); }
};

TEST_F(ClockTest, FollowsTheEmulatedClock) {
    emuSetClockMs(1710506710123LL);
    uint16_t ms = 0;
    EXPECT_EQ(uxgmtime_ms(&ms), 1710506710u);
    EXPECT_EQ(ms, 123);
    EXPECT_EQ(uxtime(), 1710506710u);
    // The milliseconds carry into the seconds: 710.123 + 1.900 = 712.023, hence 23 ms.
    emuAdvanceClockMs(1900);
    EXPECT_EQ(uxtime_ms(&ms), 1710506712u);
    EXPECT_EQ(ms, 23);
    EXPECT_EQ(uxgmtime_ms(nullptr), 1710506712u);
}

TEST_F(ClockTest, SetSystemTimeMovesIt) {
    emuSetClockMs(0);
    // The third field is the day of the week, 0 for Sunday; the day of the month follows it.
    const PlSystemTime t{2030, 6, 0, 30, 23, 59, 58, 999};
    ASSERT_NE(plSetSystemTime(&t), 0);
    uint16_t ms = 0;
    EXPECT_EQ(uxgmtime_ms(&ms), mk_uxtime(2030, 6, 30, 23, 59, 58));
    EXPECT_EQ(ms, 999);
}

TEST_F(ClockTest, ExactTimeDefaultsToTheSystemClock) {
    emuSetClockMs(1710506710123LL);
    PlSystemTime t{};
    ASSERT_NE(qvsGetExactSystemTime(&t), 0);
    EXPECT_EQ(mk_uxtime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond), 1710506710u);
    EXPECT_EQ(t.wMilliseconds, 123);
}

} // namespace
