// The system clock decision of every time packet, its messages and their levels.
#include "tcor_fixture.h"

#include <gmock/gmock.h>

namespace tcortest {
namespace {

using ::testing::HasSubstr;

enum Level { kError = 0, kInfo = 1, kDebug = 2 };

class SysClock : public TcorTest {
  protected:
    int64_t gps = kDeviceMs + 500; // device time of the next packet

    void SetUp() override {
        TcorTest::SetUp();
        tscRefSet(0, kFreq, 0); // the precise clock stays out of these cases
        create();
    }

    int packetNow(const uint8_t* frame = nullptr, uint32_t frameLen = 0) {
        return tcorGotTime(&tcor, static_cast<uint32_t>(gps / 1000), static_cast<uint16_t>(gps % 1000), frame,
                           frameLen);
    }
    // The first packet with the system clock `offset` ms ahead of the device.
    void first(int64_t offset) {
        emuSetClockMs(gps + offset);
        ASSERT_EQ(packetNow(), 1);
        host.clearRecords();
    }
    // The device advances by deviceMs and the system clock by systemMs, then a packet arrives.
    void next(int64_t deviceMs, int64_t systemMs) {
        gps += deviceMs;
        emuAdvanceClockMs(systemMs);
        host.clearRecords();
        ASSERT_EQ(packetNow(), 1);
    }
    // What the corrector kept of the last packet shows in the numbers of the next one: a probe 1000 ms of
    // device time and 1100 ms of system time later is measured against exactly that packet.
    void expectComparedWithTheLastPacket() {
        next(1000, 1100);
        const std::vector<std::string> traces = traceTexts();
        ASSERT_FALSE(traces.empty());
        EXPECT_THAT(traces.back(), HasSubstr("sys_dif=1100, gps_dif=1000,"));
    }
    // The clock message of the last packet: its trace, and the level it was issued at.
    void expectMessage(const std::string& text, Level level) {
        std::vector<std::string> traces = traceTexts();
        ASSERT_FALSE(traces.empty());
        EXPECT_EQ(traces.back(), "\x95 " + text);
        std::string line = "KORVEN-T: " + text + "\n";
        EXPECT_EQ(said(level), line);
        EXPECT_EQ(said(level == kInfo ? kDebug : kInfo), "");
    }
};

TEST_F(SysClock, FirstPacketNeverCorrects) {
    emuSetClockMs(gps + 3 * 3600 * 1000);
    ASSERT_EQ(packetNow(), 1);
    std::vector<th::TraceRec> traces = host.traces();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].text, "TIME GMT < 14.11.2023 22:13:20.500 >");
    EXPECT_EQ(traces[0].addr, (th::Path{10, 1, 2, 0}));
    EXPECT_EQ(traces[0].direction, 3);
    EXPECT_TRUE(traces[0].frame.empty());
    EXPECT_EQ(traces[1].addr, (th::Path{10, 1, 2, 0}));
    EXPECT_EQ(traces[1].direction, 3);
    expectMessage("SYSTIME: First packet received. Correction not made.", kDebug);
    EXPECT_EQ(emuSetSystemTimeCalls(), 0u);
    expectComparedWithTheLastPacket(); // kept although not acted on

    // One second later, both clocks having advanced together, the difference is real and stable.
    next(1000, 1000);
    expectMessage("SYSTIME: Time correction made (-10800100 ms).", kInfo);
    EXPECT_EQ(emuClockMs(), gps);
}

TEST_F(SysClock, FrameIsTracedWithTheTime) {
    const th::Bytes frame = th::hex("AA CC 01 02");
    emuSetClockMs(gps);
    ASSERT_EQ(packetNow(frame.data(), static_cast<uint32_t>(frame.size())), 1);
    std::vector<th::TraceRec> traces = host.traces();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_THAT(traces[0].text, ::testing::StartsWith("TIME GMT < 14.11.2023 22:13:20.500 >"));
    EXPECT_EQ(traces[0].frame, frame);
    EXPECT_TRUE(traces[1].frame.empty()); // the message is a text of its own
}

TEST_F(SysClock, Stability) {
    struct Case {
        int64_t systemAdvance;
        const char* text;
        Level level;
    } const cases[] = {
        {1016, "SYSTIME: Time difference less than 20 ms (16). Correction not made.", kDebug},
        {1017,
         "SYSTIME: Packet delayed or timestamps not stable. Correction not made. (dif=17, sys_dif=1017, "
         "gps_dif=1000, dif_dif=17)",
         kDebug},
        {983,
         "SYSTIME: Packet delayed or timestamps not stable. Correction not made. (dif=-17, sys_dif=983, "
         "gps_dif=1000, dif_dif=17)",
         kDebug},
        {1031,
         "SYSTIME: Packet delayed or timestamps not stable. Correction not made. (dif=31, sys_dif=1031, "
         "gps_dif=1000, dif_dif=31)",
         kDebug},
        {1032,
         "SYSTIME: Packet delayed or timestamps not stable. Correction not made. (dif=32, sys_dif=1032, "
         "gps_dif=1000, dif_dif=32)",
         kInfo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemAdvance);
        create();
        gps = kDeviceMs + 500;
        first(0);
        next(1000, c.systemAdvance);
        expectMessage(c.text, c.level);
        EXPECT_EQ(emuSetSystemTimeCalls(), 0u);
        // Stored before the decision, so the next packet compares with this one.
        expectComparedWithTheLastPacket();
    }
}

TEST_F(SysClock, ImportantMessagesGoToDebugWithoutUseLog) {
    node->prop("xaltUseLog", "-");
    create();
    first(0);
    next(1000, 1032);
    EXPECT_THAT(said(kDebug), HasSubstr("dif_dif=32)"));
    EXPECT_EQ(said(kInfo), "");
}

TEST_F(SysClock, Tolerance) {
    struct Case {
        int64_t offset;
        const char* text;
        Level level;
        bool corrected;
    } const cases[] = {
        {19, "SYSTIME: Time difference less than 20 ms (19). Correction not made.", kDebug, false},
        {-19, "SYSTIME: Time difference less than 20 ms (-19). Correction not made.", kDebug, false},
        {20, "SYSTIME: Time correction made (-20 ms).", kInfo, true},
        {-20, "SYSTIME: Time correction made (20 ms).", kInfo, true},
        {999, "SYSTIME: Time correction made (-999 ms).", kInfo, true},
    };
    uint32_t calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        create();
        gps = kDeviceMs + 500;
        first(c.offset);
        const uint32_t tick = kCreationTick + 777 + static_cast<uint32_t>(c.offset + 1000);
        emuSetTick(tick);
        next(1000, 1000);
        expectMessage(c.text, c.level);
        EXPECT_EQ(emuClockMs(), c.corrected ? gps : gps + c.offset);
        calls += c.corrected ? 1 : 0;
        EXPECT_EQ(emuSetSystemTimeCalls(), calls);
        // Confirmed in both cases: the periodic check 59999 ms after this packet's tick finds the time
        // valid, which neither the creation default nor the first packet's tick would give.
        emuSetTick(tick + 59999);
        tcorTick(&tcor);
        EXPECT_EQ(validity(), "1");
        // Under a second: the guard stays untouched, so a following large step is made at once.
        // The clock runs off to a second ahead (from where this case left it), then that is corrected.
        next(1000, 2000 - (c.corrected ? 0 : c.offset));
        next(1000, 1000);
        expectMessage("SYSTIME: Time correction made (-1000 ms).", kInfo);
        EXPECT_EQ(emuClockMs(), gps);
        EXPECT_EQ(emuSetSystemTimeCalls(), ++calls);
    }
    EXPECT_EQ(emuSetSystemTimeCalls(), 8u); // 3 corrections under a second, 5 large steps
}

TEST_F(SysClock, NextPacketIsMeasuredAgainstTheCorrectedClock) {
    first(500);
    next(1000, 1000);
    expectMessage("SYSTIME: Time correction made (-500 ms).", kInfo);
    next(1000, 1000);
    expectMessage("SYSTIME: Time difference less than 20 ms (0). Correction not made.", kDebug);
}

// The packet that stepped the clock is kept with the clock as it reads after the step.
TEST_F(SysClock, CorrectedPacketIsKeptWithTheSteppedClock) {
    first(500);
    next(1000, 1000);
    expectMessage("SYSTIME: Time correction made (-500 ms).", kInfo);
    expectComparedWithTheLastPacket();
}

TEST_F(SysClock, LargeStepsAreSpacedByTheGuard) {
    first(1000);
    const int64_t recorded = emuClockMs() + 1000; // the clock as it reads before the step
    next(1000, 1000);
    expectMessage("SYSTIME: Time correction made (-1000 ms).", kInfo);

    next(1000, 1000);
    next(1000, 2000); // the clock runs off by a second: not stable yet
    EXPECT_THAT(said(kInfo), HasSubstr("dif_dif=1000)"));
    next(1000, 1000);
    expectMessage("SYSTIME: \xD1orrection value is too big (1000 ms). Time not changed.", kDebug);
    EXPECT_EQ(report(), (std::vector<std::string>{"*GPS: Time validity = ?", "*SYS: time inconsistent=1"}));
    next(1000, 1000);
    EXPECT_EQ(emuSetSystemTimeCalls(), 1u);
    EXPECT_EQ(report(), (std::vector<std::string>{"*GPS: Time validity = ?", "*SYS: time inconsistent=2"}));

    // 300000 ms by the stepped clock since it read `recorded`, the refusals having left that mark alone:
    // refused 1 ms before, made at the mark.
    const int64_t wait = recorded + 300000 - (emuClockMs() + 1000);
    next(wait + 999, wait + 999);
    expectMessage("SYSTIME: \xD1orrection value is too big (1000 ms). Time not changed.", kDebug);
    next(1, 1);
    expectMessage("SYSTIME: Time correction made (-1000 ms).", kInfo);
    EXPECT_EQ(report(), std::vector<std::string>{"*GPS: Time validity = ?"});
    EXPECT_EQ(emuClockMs(), gps);

    // That step is the new mark: the next large one is refused again.
    next(1000, 2000);
    next(1000, 1000);
    expectMessage("SYSTIME: \xD1orrection value is too big (1000 ms). Time not changed.", kDebug);
}

TEST_F(SysClock, PrivilegeFailure) {
    emuSetPrivilegeGrantable(0);
    first(500);
    const int64_t sysBefore = emuClockMs() + 1000;
    next(1000, 1000);
    EXPECT_EQ(said(kError), "RQ-BUS: ktSetLocalTime(): ktEnablePrivilege(SeSystemtimePrivilege) failed!\n");
    expectMessage("SYSTIME: Cannot correct time!", kInfo);
    EXPECT_EQ(emuClockMs(), sysBefore);
    // Not confirmed: the periodic check finds the time not valid, as it would a packet never confirmed.
    emuSetTick(kCreationTick + 20000);
    tcorTick(&tcor);
    EXPECT_EQ(validity(), "0");
    // The packet was kept with the clock as it read, `sysBefore`: the probe is measured against it.
    expectComparedWithTheLastPacket();
    EXPECT_EQ(emuClockMs(), sysBefore + 1100); // the probe could not correct either

    emuSetPrivilegeGrantable(1); // the next packet retries, the probe having left the clock 600 ms ahead
    next(1000, 1000);
    expectMessage("SYSTIME: Time correction made (-600 ms).", kInfo);
    EXPECT_EQ(emuClockMs(), gps);
}

TEST_F(SysClock, SetSystemTimeFailure) {
    emuFailSetSystemTime(5);
    first(-700);
    next(1000, 1000);
    EXPECT_EQ(said(kError), "RQ-BUS: iecSetSystemTime(): SetSystemTime() failed (5)!\n");
    expectMessage("SYSTIME: Cannot correct time!", kInfo);
    EXPECT_EQ(emuClockMs(), gps - 700);
}

TEST_F(SysClock, FailedLargeStepWaitsForTheGuard) {
    emuFailSetSystemTime(5);
    first(2000);
    next(1000, 1000);
    expectMessage("SYSTIME: Cannot correct time!", kInfo);
    emuFailSetSystemTime(0); // the mark was recorded before the attempt:
    next(1000, 1000);
    expectMessage("SYSTIME: \xD1orrection value is too big (2000 ms). Time not changed.", kDebug);
}

TEST_F(SysClock, MillisecondsOfAThousandOrMore) {
    // 20.500 sent as 19 s and 1500 ms: the trace shows it unreduced, the arithmetic reduces it.
    gps = kDeviceMs + 500;
    emuSetClockMs(gps);
    ASSERT_EQ(tcorGotTime(&tcor, kDeviceSeconds, 1500, nullptr, 0), 1);
    EXPECT_EQ(traceTexts().front(), "TIME GMT < 14.11.2023 22:13:20.1500 >");
    host.clearRecords();
    emuAdvanceClockMs(1000);
    ASSERT_EQ(tcorGotTime(&tcor, kDeviceSeconds + 1, 1500, nullptr, 0), 1);
    expectMessage("SYSTIME: Time difference less than 20 ms (0). Correction not made.", kDebug);
    // Both packets were kept reduced: the next one is measured against exactly 21.500.
    host.clearRecords();
    emuAdvanceClockMs(1100);
    ASSERT_EQ(tcorGotTime(&tcor, kDeviceSeconds + 2, 1500, nullptr, 0), 1);
    EXPECT_THAT(traceTexts().back(), HasSubstr("(dif=100, sys_dif=1100, gps_dif=1000, dif_dif=100)"));
}

// A count of 1000 or more sets the clock with the milliseconds the decision used, and leaves the step
// guard free for the next large step.
TEST_F(SysClock, MillisecondsOfAThousandOrMoreAreCorrected) {
    gps = kDeviceMs + 500;
    emuSetClockMs(gps + 300);
    ASSERT_EQ(tcorGotTime(&tcor, kDeviceSeconds, 1500, nullptr, 0), 1);
    emuAdvanceClockMs(1000);
    host.clearRecords();
    ASSERT_EQ(tcorGotTime(&tcor, kDeviceSeconds + 1, 1500, nullptr, 0), 1);
    EXPECT_EQ(traceTexts().front(), "TIME GMT < 14.11.2023 22:13:21.1500 >");
    EXPECT_EQ(said(kError), "");
    expectMessage("SYSTIME: Time correction made (-300 ms).", kInfo);
    EXPECT_EQ(emuClockMs(), kDeviceMs + 1500);

    // The guard is free: the next large step is made at once.
    emuAdvanceClockMs(2000);
    ASSERT_EQ(tcorGotTime(&tcor, kDeviceSeconds + 2, 1500, nullptr, 0), 1);
    emuAdvanceClockMs(1000);
    host.clearRecords();
    ASSERT_EQ(tcorGotTime(&tcor, kDeviceSeconds + 3, 1500, nullptr, 0), 1);
    expectMessage("SYSTIME: Time correction made (-1000 ms).", kInfo);
}

TEST_F(SysClock, SystemClockUnreadable) {
    emuSetClockMs(250); // the first second of the scale counts as failure
    ASSERT_EQ(packetNow(), 1);
    expectMessage("SYSTIME: Cannot get system time!", kInfo);
    // Nothing of it was kept: the next packet is the first.
    host.clearRecords();
    gps += 1000;
    emuSetClockMs(gps);
    ASSERT_EQ(packetNow(), 1);
    expectMessage("SYSTIME: First packet received. Correction not made.", kDebug);
}

TEST_F(SysClock, RussianTexts) {
    qvsIF_LANG = 0;
    emuSetClockMs(gps);
    ASSERT_EQ(packetNow(), 1);
    std::vector<std::string> traces = traceTexts();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0], "\xC2\xD0\xC5\xCC\xDF \xC3\xF0\xE8\xED\xE2\xE8\xF7 < 14.11.2023 22:13:20.500 >");
    EXPECT_EQ(said(kDebug),
              "\xCA\xCE\xD0\xC2\xC5\xCD-\xD2: SYSTIME: \xCF\xE5\xF0\xE2\xFB\xE9 \xEF\xF0\xE8\xED\xFF"
              "\xF2\xFB\xE9 \xEF\xE0\xEA\xE5\xF2. \xCA\xEE\xF0\xF0\xE5\xEA\xF6\xE8\xFF \xEF\xF0\xEE"
              "\xE8\xE7\xE2\xEE\xE4\xE8\xF2\xFC\xF1\xFF \xED\xE5 \xE1\xF3\xE4\xE5\xF2.\n");

    // A large step is made: the clock runs off by a second, then the correction of it.
    next(1000, 2000);
    next(1000, 1000);
    EXPECT_EQ(emuSetSystemTimeCalls(), 1u);
    EXPECT_EQ(emuClockMs(), gps);
    // The clock runs off by a second again: that correction is refused as too big.
    next(1000, 2000);
    next(1000, 1000);
    const std::string tooBig =
        "SYSTIME: \xC2\xE5\xEB\xE8\xF7\xE8\xED\xE0 \xEA\xEE\xF0\xF0\xE5\xEA\xF6\xE8\xE8 "
        "\xF1\xEB\xE8\xF8\xEA\xEE\xEC \xE2\xE5\xEB\xE8\xEA\xE0 1000 \xEC\xF1). "
        "\xC2\xF0\xE5\xEC\xFF \xED\xE5 \xE8\xE7\xEC\xE5\xED\xE5\xED\xEE.";
    EXPECT_EQ(traceTexts().back(), "\x95 " + tooBig);
    EXPECT_EQ(said(kDebug), "\xCA\xCE\xD0\xC2\xC5\xCD-\xD2: " + tooBig + "\n");
    qvsIF_LANG = 1;
}

} // namespace
} // namespace tcortest
