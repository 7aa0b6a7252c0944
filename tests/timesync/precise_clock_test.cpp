// The precise clock: consistency of device time with the host's counter, calibration of the shared
// block, the RTS pulse and the step guard.
#include "tcor_fixture.h"

namespace tcortest {
namespace {

constexpr uint64_t kCounterStart = 1000; // set by the fixture
constexpr uint64_t kCountsPerUs = kFreq / 1000000;

class PreciseClock : public TcorTest {
  protected:
    uint64_t devUs = uint64_t(kDeviceMs + 500) * 1000; // device time of the next packet
    uint64_t counter = kCounterStart;

    void SetUp() override {
        TcorTest::SetUp();
        node->prop("xaltTrigCom", "3");
        create();
        ASSERT_EQ(tcor.pfcOn, 1);
    }

    // The device advances by deviceUs and the counter by counterUs, then a time packet arrives.
    void packet(int64_t deviceUs, int64_t counterUs) {
        devUs += deviceUs;
        counter += counterUs * kCountsPerUs;
        tscRefSet(1, kFreq, counter);
        pfcUpdate(&tcor, static_cast<uint32_t>(devUs / 1000000), static_cast<uint16_t>(devUs / 1000 % 1000));
    }
    void second() { packet(1000000, 1000000); }

    int64_t blockCounter() { return qvsInterlockedRead64(block()); }
    int64_t blockBase() { return qvsInterlockedRead64(block() + 1); }
    int64_t baseFor(uint64_t deviceUs, uint64_t pc) { return int64_t(deviceUs) - int64_t(pc / kCountsPerUs); }
};

TEST_F(PreciseClock, ConsistencyLimitIs500Microseconds) {
    packet(0, 0); // nothing to compare with: inconsistent
    EXPECT_EQ(tcor.bad, 1u);
    EXPECT_EQ(tcor.ok, 0u);

    packet(1000000, 1000499);
    EXPECT_EQ(tcor.d, -499);
    EXPECT_EQ(tcor.ok, 1u);
    EXPECT_EQ(tcor.bad, 0u);
    packet(1000000, 999501);
    EXPECT_EQ(tcor.d, 499);
    EXPECT_EQ(tcor.ok, 2u);
    EXPECT_EQ(tcor.dSum, 0);

    packet(1000000, 1000500);
    EXPECT_EQ(tcor.d, -500);
    EXPECT_EQ(tcor.ok, 0u);
    EXPECT_EQ(tcor.dSum, 0);
    EXPECT_EQ(tcor.bad, 1u);
    packet(1000000, 999500);
    EXPECT_EQ(tcor.d, 500);
    EXPECT_EQ(tcor.bad, 2u);
    EXPECT_EQ(tcor.okTotal, 2u);
    EXPECT_EQ(tcor.badTotal, 3u);
    EXPECT_EQ(blockCounter(), 0); // never three in a row
}

TEST_F(PreciseClock, CalibratesFromTheFourthPacketAndPulsesRts) {
    packet(0, 0);
    second();
    second();
    EXPECT_EQ(blockCounter(), 0);
    EXPECT_EQ(blockBase(), 0);
    EXPECT_STREQ(emuRtsLog(3), "+");

    second();
    EXPECT_EQ(tcor.ok, 3u);
    EXPECT_EQ(blockCounter(), int64_t(counter));
    EXPECT_EQ(blockBase(), baseFor(devUs, counter));
    EXPECT_EQ(pfcNowUs(block(), kFreq), int64_t(devUs));
    EXPECT_STREQ(emuRtsLog(3), "+-+");
    EXPECT_EQ(tcor.pfcInconsistent, 0u);

    second();
    EXPECT_EQ(blockCounter(), int64_t(counter));
    EXPECT_STREQ(emuRtsLog(3), "+-+-+");

    packet(1000000, 1002000); // one bad packet restarts the count of three
    second();
    second();
    EXPECT_STREQ(emuRtsLog(3), "+-+-+");
    second();
    EXPECT_STREQ(emuRtsLog(3), "+-+-+-+");
    EXPECT_EQ(blockBase(), baseFor(devUs, counter));
}

TEST_F(PreciseClock, TimePacketsCalibrateThroughTheCorrector) {
    emuSetClockMs(int64_t(devUs / 1000));
    for (int i = 0; i < 4; ++i) {
        if (i) {
            devUs += 1000000;
            counter += kFreq;
            emuAdvanceClockMs(1000);
        }
        tscRefSet(1, kFreq, counter);
        ASSERT_EQ(tcorGotTime(&tcor, static_cast<uint32_t>(devUs / 1000000), 500, nullptr, 0), 1);
    }
    EXPECT_EQ(blockCounter(), int64_t(counter));
    EXPECT_STREQ(emuRtsLog(3), "+-+");
}

TEST_F(PreciseClock, GuardSpacesLargeSteps) {
    packet(0, 0);
    second();
    second();
    second(); // calibrated from a block that held nothing: a large step, recorded
    const int64_t firstRecord = tcor.pfcGuard;
    EXPECT_NE(firstRecord, 0);

    // The device runs a second ahead of the counter: consistent again after three packets.
    packet(2000000, 1000000);
    second();
    second();
    second();
    EXPECT_EQ(blockBase(), baseFor(devUs, counter)); // far from the first record: accepted
    EXPECT_EQ(tcor.pfcGuard, int64_t(devUs / 1000) - 1000);
    const int64_t record = tcor.pfcGuard;
    const int64_t base = blockBase();
    const std::string rts = emuRtsLog(3);

    packet(2000000, 1000000);
    second();
    second();
    second();
    EXPECT_EQ(tcor.pfcInconsistent, 1u);
    EXPECT_EQ(blockBase(), base);
    EXPECT_EQ(tcor.pfcGuard, record);
    EXPECT_EQ(emuRtsLog(3), rts);
    second();
    EXPECT_EQ(tcor.pfcInconsistent, 2u);

    // The exact clock reads 300000 ms more than just before the recorded step.
    const int64_t wait = record + 300000 - int64_t(pfcNowUs(block(), kFreq) / 1000) - 1000;
    packet(wait * 1000 + 1000000, wait * 1000 + 1000000);
    EXPECT_EQ(tcor.pfcInconsistent, 0u);
    EXPECT_EQ(tcor.pfcGuard, record + 300000);
    EXPECT_EQ(blockBase(), baseFor(devUs, counter));
}

TEST_F(PreciseClock, NotInUse) {
    tscRefSet(0, kFreq, counter);
    create();
    EXPECT_EQ(tcor.pfcOn, 0);
    for (int i = 0; i < 6; ++i)
        second();
    EXPECT_EQ(tcor.okTotal + tcor.badTotal, 0u);
    EXPECT_EQ(blockCounter(), 0);
    EXPECT_EQ(tcor.pfcShared, nullptr);
}

TEST_F(PreciseClock, MissingBlockIsFetchedAgainLater) {
    tscRefSetBlockPresent(0);
    second();
    EXPECT_EQ(tcor.pfcShared, nullptr);
    EXPECT_EQ(tcor.badTotal, 0u);
    EXPECT_EQ(pfcSharedBlock(&tcor), nullptr);
    PlSystemTime t = {};
    EXPECT_FALSE(pfcExactTime(&tcor, &t));

    tscRefSetBlockPresent(1);
    packet(0, 0);
    EXPECT_NE(tcor.pfcShared, nullptr);
    EXPECT_EQ(tcor.badTotal, 1u);
}

TEST_F(PreciseClock, CalibratesWithoutTriggerPort) {
    node->prop("xaltTrigCom", "");
    tcorRelease(&tcor);
    create();
    EXPECT_EQ(tcor.hCom, nullptr);
    const std::string rts = emuRtsLog(3); // the raise of the set-up before
    packet(0, 0);
    second();
    second();
    second();
    EXPECT_EQ(blockCounter(), int64_t(counter));
    EXPECT_EQ(emuRtsLog(3), rts);
}

TEST_F(PreciseClock, ExactTimeFromTheBlock) {
    packet(0, 0);
    second();
    second();
    second();
    counter += 2250 * kCountsPerUs * 1000; // 2.25 s later
    tscRefSet(1, kFreq, counter);
    PlSystemTime t = {};
    ASSERT_TRUE(pfcExactTime(&tcor, &t));
    char text[32];
    EXPECT_STREQ(
        tcorDateText(text, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds),
        "14.11.2023 22:13:25.750");
    EXPECT_EQ(t.wDayOfWeek, 0);
}

} // namespace
} // namespace tcortest
