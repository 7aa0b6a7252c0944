// TIME frames to the device's time corrector.
#include "rqb_fixture.h"

#include "platform/posix/emu.h"

namespace rqbt {
namespace {

// Each test sends a payload through timeFrame() and compares what timeLines() returns. timeLines()
// clears the host's records once it has read them, so a call reports just the frames sent since
// the call before it.
class TimeFrameTest : public RqbTest {
  protected:
    uint8_t n = 0;
    void SetUp() override {
        RqbTest::SetUp();
        emuSetClockMs(1710506710000LL);
        attach();
    }
    // The second argument is the packet number; counting it up keeps the frames in sequence.
    void timeFrame(const Bytes& payload) { port->recv(frame(1, n++, 4, 3, payload)); }
    // The time lines the corrector traced for the device: it traces each time it takes, with no frame.
    std::vector<std::string> timeLines() {
        std::vector<std::string> lines;
        for (auto& t : tracesAt(devPath()))
            if (t.text.rfind("TIME", 0) == 0) {
                lines.push_back(t.text);
                EXPECT_TRUE(t.frame.empty()) << t.text;
            }
        host.clearRecords();
        return lines;
    }
    // The seconds go in as four bytes, low byte first, then two bytes of milliseconds unless ms is
    // negative: 999 becomes E7 03. The extra bytes are filler behind both fields.
    static Bytes payload(uint32_t seconds, int ms = -1, size_t extra = 0) {
        Bytes p;
        putLe32(p, seconds);
        if (ms >= 0) {
            p.push_back((uint8_t)ms);
            p.push_back((uint8_t)(ms >> 8));
        }
        p.insert(p.end(), extra, 0xEE);
        return p;
    }
};

TEST_F(TimeFrameTest, HandedToTheCorrector) {
    timeFrame(payload(1710506700));
    EXPECT_EQ(timeLines(), std::vector<std::string>{"TIME GMT < 15.03.2024 12:45:00.000 >"});
    timeFrame(payload(1710506701, 999, 3));
    EXPECT_EQ(timeLines(), std::vector<std::string>{"TIME GMT < 15.03.2024 12:45:01.999 >"});
}

TEST_F(TimeFrameTest, ShortFramesAndBadMillisecondsAreDropped) {
    timeFrame({0x01, 0x02, 0x03});
    // 1000 is the first value out of range, since a second ends at 999.
    timeFrame(payload(1710506700, 1000));
    timeFrame(payload(1710506700, 0xFFFF));
    EXPECT_TRUE(timeLines().empty());
    timeFrame(cat({payload(1710506702), {0x05}})); // five bytes: no milliseconds
    EXPECT_EQ(timeLines(), std::vector<std::string>{"TIME GMT < 15.03.2024 12:45:02.000 >"});
}

} // namespace
} // namespace rqbt
