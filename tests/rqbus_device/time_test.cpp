// TIME frames to the device's time corrector.
#include "rqb_fixture.h"

#include "platform/posix/emu.h"

namespace rqbt {
namespace {

class TimeFrameTest : public RqbTest {
  protected:
    RqbDevice* dev = nullptr;
    uint8_t n = 0;
    void SetUp() override {
        RqbTest::SetUp();
        emuSetClockMs(1710506710000LL);
        dev = attach();
        ASSERT_EQ(dev->tcor.corrTime, 1);
    }
    void timeFrame(const Bytes& payload) { port->recv(frame(1, n++, 4, 3, payload)); }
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
    EXPECT_EQ(dev->tcor.lastGpsMs, 1710506700000LL);
    timeFrame(payload(1710506701, 999, 3));
    EXPECT_EQ(dev->tcor.lastGpsMs, 1710506701999LL);
    // The corrector shows the time as a text line of the device, with no frame.
    int timeLines = 0;
    for (auto& t : tracesAt(devPath()))
        if (t.text.rfind("TIME GMT < ", 0) == 0) {
            ++timeLines;
            EXPECT_TRUE(t.frame.empty());
        }
    EXPECT_EQ(timeLines, 2);
}

TEST_F(TimeFrameTest, ShortFramesAndBadMillisecondsAreDropped) {
    timeFrame({0x01, 0x02, 0x03});
    timeFrame(payload(1710506700, 1000));
    timeFrame(payload(1710506700, 0xFFFF));
    EXPECT_EQ(dev->tcor.lastGpsMs, 0);
    timeFrame(cat({payload(1710506702), {0x05}})); // five bytes: no milliseconds
    EXPECT_EQ(dev->tcor.lastGpsMs, 1710506702000LL);
}

} // namespace
} // namespace rqbt
