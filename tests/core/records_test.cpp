// Records handed to the host: value records, text line records, paths.
#include "core_fixture.h"
#include "host/records/records.h"

#include <cstring>

namespace core {
namespace {

// Compares what the library hands to the host byte by byte: 13-byte value records with their
// optional 8-byte time, text line records and comma-separated paths. The put calls build a record
// from a Tma, a value and quality flags and the test host keeps a copy of it to examine. Text
// lines go through a port base instead and are read back as the port's user data. The comparisons
// fix the layout, so a change in field order, padding or byte order fails here.
class Records : public HostTest {
  protected:
    static th::Bytes bytesOf(const ValueRecord& r) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
        return th::Bytes(p, p + sizeof r);
    }
    static th::Bytes bytesOf(const ValueTime& t) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&t);
        return th::Bytes(p, p + sizeof t);
    }
};

// The text form is 1:2:3; records spread it over three 16-bit words, "01 00 02 00 03 00".
constexpr uint32_t kTma123 = (1u << 24) | (2u << 16) | 3u;

// The seventh byte goes from 10 to 11 when the value is not valid, is invalid or is flagged. The
// eighth takes 01 for the first two and 08 for flagged, so both together give 09. A ValueTime is
// sent when the time is not zero or the invalid flag is set, and invalid adds 04 to its seventh
// byte. Time 1000 with 250 ms thus gives "E8 03 00 00 FA 00", then 00 or 04.
TEST_F(Records, StatusQualityCombinations) {
    struct Case {
        int valid, invalid, flagged;
        uint32_t time;
        uint16_t ms;
        const char* record; // 13 bytes
        const char* stamp;  // 8 bytes, or empty: no ValueTime
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, "01 00 02 00 03 00 10 00 01 01 00 00 00", ""},
        {1, 1, 0, 0, 0, "01 00 02 00 03 00 11 01 01 01 00 00 00", "00 00 00 00 00 00 04 00"},
        {0, 1, 0, 0, 0, "01 00 02 00 03 00 11 01 01 01 00 00 00", "00 00 00 00 00 00 04 00"},
        {0, 0, 0, 0, 0, "01 00 02 00 03 00 11 01 01 01 00 00 00", ""},
        {0, 0, 1, 0, 0, "01 00 02 00 03 00 11 09 01 01 00 00 00", ""},
        {1, 0, 1, 0, 0, "01 00 02 00 03 00 11 08 01 01 00 00 00", ""},
        {1, 1, 1, 0, 0, "01 00 02 00 03 00 11 09 01 01 00 00 00", "00 00 00 00 00 00 04 00"},
        {1, 0, 0, 1000, 250, "01 00 02 00 03 00 10 00 01 01 00 00 00", "E8 03 00 00 FA 00 00 00"},
        {1, 1, 0, 1000, 250, "01 00 02 00 03 00 11 01 01 01 00 00 00", "E8 03 00 00 FA 00 04 00"},
        {0, 0, 1, 0x12345678, 999, "01 00 02 00 03 00 11 09 01 01 00 00 00", "78 56 34 12 E7 03 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "valid " << c.valid << " invalid " << c.invalid << " flagged "
                                        << c.flagged << " time " << c.time);
        // Each case expects exactly one value, so the previous one has to go.
        host.clearRecords();
        ktPutStatus(nullptr, kTma123, 1, c.valid, c.invalid, c.flagged, 0, c.time, c.ms);
        const auto values = host.values();
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(th::hexText(bytesOf(values[0].value)), c.record);
        if (*c.stamp) {
            ASSERT_TRUE(values[0].hasTime);
            EXPECT_EQ(th::hexText(bytesOf(values[0].time)), c.stamp);
        } else {
            EXPECT_FALSE(values[0].hasTime);
        }
        EXPECT_EQ(values[0].stateCode, 0);
        EXPECT_EQ(values[0].context, nullptr);
    }
}

TEST_F(Records, TypedFormsAndTheirValueBytes) {
    RqbSubscriber sub{};
    // The largest parts a Tma text may have in its last word and first byte: the words become FF
    // 00, FE 00 and FE FF.
    const uint32_t tma = (255u << 24) | (254u << 16) | 0xFFFEu;
    ktPutStatus(&sub, tma, 0, 1, 0, 0, 0x8002, 0, 0);
    ktPutAnalog16(nullptr, kTma123, -2, 1, 0, 0, 0, 0);
    ktPutAnalogFloat(nullptr, kTma123, 0x3F800000u, 1, 0, 0, 0, 0); // 1.0
    // The float is passed as its 32 bits. Going through a floating-point register could set the
    // quiet bit and change the bytes.
    ktPutAnalogFloat(nullptr, kTma123, 0x7FA00001u, 1, 0, 0, 0, 0); // a signalling NaN stays as it is
    // A byte is offered, but the call's zeros give it no place in the record: 5A must not appear,
    // and the five bytes from the type on stay zero.
    const uint8_t stale = 0x5A;
    ktPutValue(nullptr, kTma123, HOST_KIND_ANALOG16, 0, &stale, 0, 0, 0, 0, 0, 0);
    const auto values = host.values();
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(th::hexText(bytesOf(values[0].value)), "FF 00 FE 00 FE FF 10 00 01 00 00 00 00");
    EXPECT_EQ(values[0].stateCode, 0x8002);
    EXPECT_EQ(values[0].context, &sub);
    EXPECT_EQ(th::hexText(bytesOf(values[1].value)), "01 00 02 00 03 00 20 00 10 FE FF 00 00");
    EXPECT_EQ(th::hexText(bytesOf(values[2].value)), "01 00 02 00 03 00 C0 00 20 00 00 80 3F");
    EXPECT_EQ(th::hexText(bytesOf(values[3].value)), "01 00 02 00 03 00 C0 00 20 01 00 A0 7F");
    EXPECT_EQ(th::hexText(bytesOf(values[4].value)), "01 00 02 00 03 00 21 01 00 00 00 00 00");
    // Starts at 1 because the first record carries the state code 0x8002.
    for (size_t i = 1; i < values.size(); ++i) {
        EXPECT_EQ(values[i].stateCode, 0);
        EXPECT_FALSE(values[i].hasTime);
    }
}

// A Tma of 0 is what the readers return for a bad text. Nothing may go out for it, even with a
// time or the invalid flag, which would otherwise add a ValueTime.
TEST_F(Records, ATmaOfZeroPublishesNothing) {
    ktPutStatus(nullptr, 0, 1, 1, 0, 0, 0, 1000, 0);
    ktPutAnalogFloat(nullptr, 0, 0, 0, 1, 0, 0, 0);
    EXPECT_TRUE(host.values().empty());
}

TEST_F(Records, TextLineRecords) {
    th::Port port(10, 1, 2);
    th::Node node("TMO_NONE");
    ASSERT_EQ(port.attach(node), 0);
    // The slot is filled by the attach, so the base can be fetched after it and not before.
    PortBase* base = baseOf(port);

    // A record is a zero byte, its total length, the text and a terminator, so "abc" has length 3
    // + 3 = 6. The length is one byte, which limits the text to 255 - 3 = 252 characters; longer
    // texts are cut.
    ktAppendText(base, "abc");
    ktAppendText(base, "");
    ktAppendText(base, std::string(252, 'a').c_str());
    ktAppendText(base, std::string(253, 'b').c_str());
    ktAppendText(base, std::string(300, 'c').c_str());
    const auto records = port.userData();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(th::hexText(records[0]), "00 06 61 62 63 00");
    EXPECT_EQ(th::hexText(records[1]), "00 03 00");
    for (size_t i = 2; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(records[i].size(), 255u);
        EXPECT_EQ(records[i][0], 0);
        EXPECT_EQ(records[i][1], 255);
        EXPECT_EQ(records[i][254], 0);
        // Record i was filled with the letter at i - 2, which also shows that the records keep
        // their order.
        EXPECT_EQ(std::string(records[i].begin() + 2, records[i].end() - 1), std::string(252, "abc"[i - 2]));
    }
}

// The path ends at the first -1 and the returned length leaves out the terminator.
TEST_F(Records, PathText) {
    char buffer[KT_PATH_TEXT_SIZE];
    const DevAddr a = devAddr({10, 1, 2, 1});
    EXPECT_EQ(ktPathText(&a, buffer), 8u);
    EXPECT_STREQ(buffer, "10,1,2,1");

    const DevAddr empty = devAddr({});
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(ktPathText(&empty, buffer), 0u);
    EXPECT_STREQ(buffer, "");

    // Words after a gap are dropped, even if they are set.
    const DevAddr gap = devAddr({10, -1, 2});
    EXPECT_EQ(ktPathText(&gap, buffer), 2u);
    EXPECT_STREQ(buffer, "10");

    DevAddr full;
    std::string expected;
    for (int i = 0; i < 16; ++i) {
        // No word is -1 here, so the end has to come from the count of 16. Words are printed as
        // unsigned, which makes -2 appear as 4294967294.
        full.w[i] = i == 5 ? -2 : i;
        expected += (i ? "," : "") + (i == 5 ? std::string("4294967294") : std::to_string(i));
    }
    EXPECT_EQ(ktPathText(&full, buffer), expected.size());
    EXPECT_EQ(buffer, expected);

    DevAddr widest;
    for (int32_t& w : widest.w)
        w = -2;
    // The longest path: sixteen numbers of ten digits and fifteen commas, 175 characters. The
    // buffer must hold these and the terminator.
    EXPECT_EQ(ktPathText(&widest, buffer), 16u * 10u + 15u);
    std::string widestText = "4294967294";
    for (int i = 1; i < 16; ++i)
        widestText += ",4294967294";
    EXPECT_EQ(buffer, widestText);
}

} // namespace
} // namespace core
