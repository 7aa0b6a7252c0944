// Item time stamps: fields, ranges, marks and their text.
#include "rqb_fixture.h"

#include "host/qvs.h"

namespace rqbt {
namespace {

// Decodes seven-byte time stamps and checks the seconds, milliseconds, marks and text that result.
// A stamp holds the milliseconds within the minute, low byte first, then minute, hour, day, month
// and a two-digit year counted from 2000; the marks share the minute's byte. No port or device is
// needed: SetUp resets the host, and hostTime gets the expected text from the host's own
// formatter.
constexpr uint32_t kStampSeconds = 1710506710; // 15.03.2024 12:45:10 GMT

class StampsTest : public ::testing::Test {
  protected:
    void SetUp() override { th::Host::get().reset(); }
    static std::string hostTime(uint32_t seconds) {
        char text[64] = "";
        sprint_uxtime(seconds, text);
        return text;
    }
    static std::string text(const Bytes& stamp) {
        char buffer[64];
        return rqbTimeStampText(stamp.data(), buffer);
    }
};

TEST_F(StampsTest, DecodesFieldsAndMarks) {
    struct Case {
        uint8_t minuteByte;
        uint8_t marks;
        const char* marksText;
    };
    // The low six bits of 0x2D are minute 45, and the two top bits are the marks. The bytes 0x10,
    // 0x27 are 10000 ms, which become 10 seconds and .000.
    const Case cases[] = {{0x2D, 0, ""}, {0xAD, 0x80, "(iv)"}, {0x6D, 0x40, "(r1)"}, {0xED, 0xC0, "(iv,r1)"}};
    for (const Case& c : cases) {
        const Bytes s{0x10, 0x27, c.minuteByte, 0x0C, 0x0F, 0x03, 0x18};
        RqbStamp d = rqbDecodeTimeStamp(s.data());
        EXPECT_EQ(d.seconds, kStampSeconds);
        EXPECT_EQ(d.ms, 0);
        EXPECT_EQ(d.marks, c.marks);
        EXPECT_EQ(text(s), std::string("TIME") + c.marksText + "=" + hostTime(kStampSeconds) + ".000");
    }
    // Unread bits: summer time and spare bits of the hour, day of week, spare bits of month and year.
    const Bytes noisy{0x4D, 0xEA, 0x2D, 0xEC, 0xEF, 0xF3, 0x98};
    RqbStamp d = rqbDecodeTimeStamp(noisy.data());
    // 0xEA4D is 59981 ms, that is 59 s and 981 ms, hence 49 s more than the constant's 10. With
    // the spare bits masked, 0xEC, 0xEF, 0xF3 and 0x98 give hour 12, day 15, month 3 and year 24.
    EXPECT_EQ(d.seconds, kStampSeconds + 49);
    EXPECT_EQ(d.ms, 981);
}

TEST_F(StampsTest, FieldsOutOfRangeAreRejected) {
    const Bytes good{0x10, 0x27, 0x2D, 0x0C, 0x0F, 0x03, 0x18};
    struct Case {
        int byte;
        uint8_t value;
    };
    // ms 60000; minute 60; hour 24; day 0; month 0 and 13; year 100.
    const Case cases[] = {{-1, 0}, {2, 0x3C}, {3, 0x18}, {4, 0x00}, {5, 0x00}, {5, 0x0D}, {6, 0x64}};
    for (const Case& c : cases) {
        Bytes s = good;
        // Milliseconds span two bytes, so -1 selects this case: 0xEA60 is 60000, one past the
        // range.
        if (c.byte < 0) {
            s[0] = 0x60;
            s[1] = 0xEA;
        } else {
            s[c.byte] = c.value;
        }
        s[2] |= 0x80;
        RqbStamp d = rqbDecodeTimeStamp(s.data());
        EXPECT_EQ(d.seconds, 0u) << c.byte;
        EXPECT_EQ(d.ms, 0);
        // The marks survive a rejected time in the decoded record, but its text leaves them out.
        EXPECT_EQ(d.marks, 0x80);
        EXPECT_EQ(text(s), "TIME=?");
    }
    // The last value of each range is taken.
    const Bytes edge{0x5F, 0xEA, 0x3B, 0x17, 0x1F, 0x0C, 0x63};
    EXPECT_NE(rqbDecodeTimeStamp(edge.data()).seconds, 0u);
}

TEST_F(StampsTest, DayIsLeftToTheCalendar) {
    const Bytes feb31{0, 0, 0, 0, 0x1F, 0x02, 0x18};
    // Day 31 passes the range check for any month; what February 31 becomes is left to mk_uxtime,
    // so the expected value comes from there too.
    const uint32_t expected = mk_uxtime(2024, 2, 31, 0, 0, 0);
    EXPECT_EQ(rqbDecodeTimeStamp(feb31.data()).seconds, expected);
}

TEST_F(StampsTest, RussianName) {
    struct Case {
        uint8_t minuteByte;
        const char* marksText;
    };
    const Case cases[] = {{0x2D, ""}, {0xAD, "(iv)"}, {0x6D, "(r1)"}, {0xED, "(iv,r1)"}};
    const Bytes bad{0x10, 0x27, 0x2D, 0x0C, 0x00, 0x03, 0x18};
    for (const Case& c : cases) {
        const Bytes s{0x10, 0x27, c.minuteByte, 0x0C, 0x0F, 0x03, 0x18};
        qvsIF_LANG = 0;
        const std::string good = text(s), rejected = text(bad);
        qvsIF_LANG = 1;
        EXPECT_EQ(good, std::string("ВР") + c.marksText + "=" + hostTime(kStampSeconds) + ".000");
        EXPECT_EQ(rejected, "ВР=?");
    }
}

} // namespace
} // namespace rqbt
