// The time view reads the driver's clock decisions from what it reports through the host interface and
// its settings of the emulated PC clock: a real KORVEN-IP-T device takes time packets while the test
// moves that clock.
#include "platform/posix/emu.h"
#include "testhost/testhost.h"
#include "timeview.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using tmhost::ClockDecision;
using tmhost::TimeEntry;
using tmhost::TimeView;

th::Bytes timeMsg(int64_t deviceMs) {
    uint32_t s = uint32_t(deviceMs / 1000);
    uint16_t ms = uint16_t(deviceMs % 1000);
    return {0x01,
            0x18,
            0x80,
            0x01,
            0x00,
            uint8_t(s),
            uint8_t(s >> 8),
            uint8_t(s >> 16),
            uint8_t(s >> 24),
            uint8_t(ms),
            uint8_t(ms >> 8)};
}

class TimeViewTest : public ::testing::Test {
  protected:
    th::Host& host = th::Host::get();
    th::Node node{"TMO_XALT"};
    std::unique_ptr<th::Port> port;
    TimeView view;
    bool forwardTraces = true;
    int64_t pc = 1710506710000; // 15.03.2024 12:45:10 GMT
    int64_t device = pc;

    void SetUp() override {
        host.reset();
        ASSERT_EQ(host.start(), 0);
        host.onTrace = [this](const th::TraceRec& t) {
            if (forwardTraces) view.trace(t);
        };
        emuSetClockMs(pc);
        port = std::make_unique<th::Port>(0x10, 1, 2);
        view.ports({}, {"16,1,2"});
    }
    void TearDown() override {
        port.reset();
        host.onTrace = nullptr;
    }
    void attach() { ASSERT_EQ(port->attach(node), 0); }
    // Both clocks move on: the PC by pcStep, the device by deviceStep; then the device's time packet.
    TimeEntry packet(int64_t pcStep, int64_t deviceStep) {
        emuAdvanceClockMs(pcStep);
        device += deviceStep;
        pc = emuClockMs();
        th::Bytes b = timeMsg(device);
        view.receiving(0, b);
        port->recv(b);
        view.received(0);
        auto entries = view.entries();
        EXPECT_FALSE(entries.empty());
        return entries.empty() ? TimeEntry{} : entries.back();
    }
};

TEST_F(TimeViewTest, EveryDecisionOfTheDriverIsReadFromWhatItDoes) {
    attach();
    struct Step {
        const char* what;
        int64_t pcStep, deviceStep;
        ClockDecision decision;
        int64_t offset, moved, holdOff;
        const char* cause;
        bool hideMessages = false;
        uint32_t failSetTime = 0;
    };
    const int64_t hour = 3600000;
    // Offsets are PC minus device. A step of a second or more is recorded by the step guard at the PC
    // clock of before the step (P6: device + 1 h), and the next one is held off until that clock has
    // read 300 s more; the PC clock stepped back by an hour in between.
    const Step steps[] = {
        {"P1 first packet", 0, -10, ClockDecision::FirstPacket, 10, 0, 0, ""},
        {"P2 within 20 ms", 1000, 1000, ClockDecision::WithinTolerance, 10, 0, 0, ""},
        {"P3 the device jumped", 1000, 1100, ClockDecision::Unstable, -90, 0, 0, ""},
        {"P4 corrected, seen by the driver's setting of the clock alone", 1000, 1000,
         ClockDecision::Corrected, -90, 90, 0, "", true},
        {"P5 the PC clock jumped an hour", 1000 + hour, 1000, ClockDecision::Unstable, hour, 0, 0,
         "1 h, PC ahead: time zone or daylight saving set wrong"},
        {"P6 an hour corrected and recorded", 1000, 1000, ClockDecision::Corrected, hour, -hour, 300000,
         "1 h, PC ahead: time zone or daylight saving set wrong"},
        {"P7 the PC 18 s ahead", 19000, 1000, ClockDecision::Unstable, 18000, 0, hour + 300000 - 19000,
         "18 s, PC ahead: GPS-UTC leap seconds"},
        {"P8 held off by the step guard", 1000, 1000, ClockDecision::TooBig, 18000, 0, hour + 300000 - 20000,
         "18 s, PC ahead: GPS-UTC leap seconds"},
        {"P9 back to half a second", 1000 - 17500, 1000, ClockDecision::Unstable, 500, 0, hour + 296500, ""},
        {"P10 the clock cannot be set", 1000, 1000, ClockDecision::Failed, 500, 0, hour + 295500, "", false,
         5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        forwardTraces = !s.hideMessages;
        emuFailSetSystemTime(s.failSetTime);
        TimeEntry e = packet(s.pcStep, s.deviceStep);
        EXPECT_EQ(e.decision, s.decision) << tmhost::decisionName(e.decision);
        EXPECT_EQ(e.offsetMs, s.offset);
        EXPECT_EQ(e.movedMs, s.moved);
        EXPECT_EQ(e.deviceMs, device);
        EXPECT_EQ(e.port, "16,1,2");
        EXPECT_EQ(e.device, "KORVEN-IP-T");
        EXPECT_EQ(e.cause, s.cause);
        EXPECT_EQ(e.holdOffMs, s.holdOff);
        if (e.decision == ClockDecision::Corrected) {
            EXPECT_EQ(emuClockMs(), device) << "the PC clock was stepped";
        }
    }
    emuFailSetSystemTime(0);
    auto devices = view.devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].packets, 10u);
    EXPECT_EQ(devices[0].decisions[int(ClockDecision::Unstable)], 4u);
    EXPECT_EQ(devices[0].decisions[int(ClockDecision::Corrected)], 2u);
    EXPECT_EQ(devices[0].movedMs, 90 - hour);
    EXPECT_EQ(devices[0].largestOffsetMs, hour);
}

TEST_F(TimeViewTest, AHeldOffStepCountsDownByThePcClock) {
    attach();
    packet(0, -5000);                                // first packet, PC 5 s ahead, at T
    EXPECT_EQ(packet(1000, 1000).holdOffMs, 300000); // stepped 5 s back at T + 1 s, and recorded
    TimeEntry after = packet(1000, 1000);            // the PC reads T - 3 s
    EXPECT_EQ(after.decision, ClockDecision::WithinTolerance);
    EXPECT_EQ(after.holdOffMs, 304000);
    EXPECT_EQ(packet(3000, 1000).decision, ClockDecision::Unstable); // T - 0 s, 2 s ahead
    TimeEntry held = packet(1000, 1000);                             // T + 1 s, as when recorded
    EXPECT_EQ(held.decision, ClockDecision::TooBig);
    EXPECT_EQ(held.holdOffMs, 300000);
}

TEST_F(TimeViewTest, WithTimeCorrectionOffThePacketIsNotTaken) {
    node.prop("xaltCorrTime", "-");
    attach();
    TimeEntry e = packet(0, -3000);
    EXPECT_EQ(e.decision, ClockDecision::NotTaken);
    EXPECT_EQ(e.offsetMs, 3000);
    EXPECT_EQ(e.cause, "3 s, PC ahead: GPS-UTC leap seconds");
    // No offset makes a correction the driver did not report, those that a step to the device's time
    // would have left within 50 ms least of all.
    for (int64_t offset : {-1000, -50, -49, -30, -20, -16, 0, 16, 20, 21, 30, 49, 50, 1000}) {
        SCOPED_TRACE(offset);
        const int64_t before = pc + 1000;
        e = packet(1000, before - offset - device);
        EXPECT_EQ(e.offsetMs, offset);
        EXPECT_EQ(e.decision, ClockDecision::NotTaken);
        EXPECT_EQ(e.movedMs, 0);
    }
    EXPECT_EQ(view.devices()[0].decisions[int(ClockDecision::Corrected)], 0u);
}

TEST_F(TimeViewTest, AMessageNamesTheStepByItsLowBitsTheClockByAllOfThem) {
    attach();
    const int64_t weeks = 1024LL * 7 * 86400 * 1000; // past 32 bits of milliseconds
    packet(0, -weeks);
    TimeEntry e = packet(1000, 1000);
    EXPECT_EQ(e.decision, ClockDecision::Corrected);
    EXPECT_EQ(e.movedMs, -weeks);
    EXPECT_EQ(e.cause, "1024 weeks, PC ahead: GPS week rollover");
}

TEST(TimeViewCause, EachLikelyCauseAndItsLimits) {
    const int64_t weeks = 1024LL * 7 * 86400 * 1000;
    const struct {
        int64_t offset;
        const char* cause;
    } cases[] = {
        {999, ""},
        {1000, "1 s, PC ahead: a leap second"},
        {-1030, "1 s, PC behind: a leap second"},
        {1100, ""},
        {2000, "2 s, PC ahead: GPS-UTC leap seconds"},
        {-18000, "18 s, PC behind: GPS-UTC leap seconds"},
        {20040, "20 s, PC ahead: GPS-UTC leap seconds"},
        {21000, ""},
        {3600000, "1 h, PC ahead: time zone or daylight saving set wrong"},
        {-7200000 + 1500, "2 h, PC behind: time zone or daylight saving set wrong"},
        {3600000 * 5 + 2500, ""},
        {-weeks, "1024 weeks, PC behind: GPS week rollover"},
        {weeks + 18000, "1024 weeks, PC ahead: GPS week rollover"},
        {weeks + 120000, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tmhost::likelyCause(c.offset), c.cause) << c.offset;
}

TEST(TimeViewPackets, TimePacketsOfBothKindsAndNothingElse) {
    std::string device;
    int64_t ms = 0;
    // RQ-BUS type 4 with milliseconds, and with four payload bytes only.
    th::Bytes rqb = {0xFA, 0xCE, 0x2A, 0, 0, 0, 3, 4, 3, 0xD6, 0x3F, 0xF4, 0x65, 0xFA, 0x00, 0, 0, 0, 0};
    ASSERT_TRUE(tmhost::timePacket(rqb, &device, &ms));
    EXPECT_EQ(device, "RQ-BUS");
    EXPECT_EQ(ms, 1710505942000LL + 250);
    th::Bytes short4(rqb.begin(), rqb.begin() + 13);
    short4.resize(short4.size() + 4, 0); // the check word
    ASSERT_TRUE(tmhost::timePacket(short4, &device, &ms));
    EXPECT_EQ(ms, 1710505942000LL);
    rqb[7] = 2;
    EXPECT_FALSE(tmhost::timePacket(rqb, &device, &ms)) << "statuses";
    // KORVEN-IP-T behind the unit header; milliseconds past 999 count modulo 1000, as the driver does.
    th::Bytes headed = {0xFA, 0xCE, 0xCC, 1, 2, 3};
    th::Bytes msg = timeMsg(1710506710000);
    msg[9] = 0xD0; // 2000 ms
    msg[10] = 0x07;
    headed.insert(headed.end(), msg.begin(), msg.end());
    ASSERT_TRUE(tmhost::timePacket(headed, &device, &ms));
    EXPECT_EQ(device, "KORVEN-IP-T");
    EXPECT_EQ(ms, 1710506710000LL);
    EXPECT_FALSE(tmhost::timePacket(th::Bytes(msg.begin(), msg.begin() + 10), &device, &ms)) << "10 bytes";
}

} // namespace
