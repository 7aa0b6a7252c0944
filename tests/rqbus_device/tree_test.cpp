// The RQ-BUS device in the host's tree: lines and row records.
#include "rqb_fixture.h"

#include "host/qvs.h"

#include <algorithm>

namespace rqbt {
namespace {

class TreeTest : public RqbTest {
  protected:
    RqbData* dev = nullptr;
    uint8_t n = 0;

    // Earlier sends are cleared first, so the result holds the rows of this request alone.
    std::vector<Bytes> fill(const Path& request) {
        port->clearSends();
        EXPECT_EQ(port->fill(request), 0);
        return port->userData();
    }
    // Builds the 18 fixed bytes of a status row with the length byte still 0; withQuality() or
    // noQuality() must fill it in. The object number appears twice: at offset 2 in any case, and
    // at offset 14 as the third address part, which stays 0 when the row has no base address (a is
    // 0).
    static Bytes statusRow(uint16_t number, uint32_t time, uint16_t flags, uint8_t a, uint8_t b,
                           uint8_t value) {
        Bytes r{2, 0, (uint8_t)number, (uint8_t)(number >> 8)};
        putLe32(r, time);
        r.insert(r.end(), {(uint8_t)flags, (uint8_t)(flags >> 8), a, 0, b, 0});
        r.insert(r.end(), {(uint8_t)(a ? number : 0), (uint8_t)(a ? number >> 8 : 0), value, 0});
        return r;
    }
    static Bytes withQuality(Bytes row, uint8_t q) {
        char text[8];
        snprintf(text, sizeof text, "q=%02X", q);
        // Five bytes: the four characters and the closing zero, which belongs to the row and
        // counts in its length.
        row.insert(row.end(), text, text + 5);
        row[1] = (uint8_t)row.size();
        return row;
    }
    static Bytes noQuality(Bytes row) {
        row[1] = (uint8_t)row.size();
        return row;
    }
};

TEST_F(TreeTest, DescriptionLines) {
    dev = attachData();
    EXPECT_EQ(port->describeText(), "10,1,2,1;3,DERN RQ-BUS\r\n"
                                    "10,1,2,1,1;4,Statuses\r\n"
                                    "10,1,2,1,2;4,Analogs\r\n"
                                    "10,1,2,1,4;4,Controls\r\n"
                                    "10,1,2,1,10;3,Devices\r\n");
    qvsIF_LANG = 0;
    const std::string russian = port->describeText();
    qvsIF_LANG = 1;
    EXPECT_EQ(russian, "10,1,2,1;3,DERN RQ-BUS\r\n"
                       "10,1,2,1,1;4,Телесигналы\r\n"
                       "10,1,2,1,2;4,Телеизмерения\r\n"
                       "10,1,2,1,4;4,Телеуправления\r\n"
                       "10,1,2,1,10;3,Устройства\r\n");
}

TEST_F(TreeTest, RequestsThatNameNoRows) {
    dev = attachData();
    port->recv(frame(1, 0, 2, 20, {5, 0, 1}));
    EXPECT_TRUE(fill({(int32_t)kD, kA, kP, 0, 1}).empty());
    EXPECT_TRUE(fill({(int32_t)kD, kA, kP, 1, 3}).empty());
    EXPECT_TRUE(fill({(int32_t)kD, kA, kP, 1, 1, 7}).empty());
    EXPECT_FALSE(fill({(int32_t)kD, kA, kP, 1, 1}).empty());
    // The device node itself shows the time corrector's report.
    EXPECT_FALSE(fill(devPath()).empty());
}

TEST_F(TreeTest, StatusRows) {
    node->prop("qrbBaseTma", "3:7");
    dev = attachData();
    port->recv(
        frame(1, n++, 2, 20,
              {5, 0, 0x01, 6, 0, 0xC4, 7, 0, 0xC7, 8, 0, 0xFF, 0x10, 0x27, 0x2D, 0x0C, 0x0F, 0x03, 0x18}));
    rqbMarkValue(dev, HOST_CLASS_STATUS, 12); // configured, never received
    rqbMarkValue(dev, HOST_CLASS_STATUS, 6);
    RqbValue v5{};
    ASSERT_TRUE(rqbReadValue(dev, HOST_CLASS_STATUS, 5, &v5));
    const uint32_t t = v5.time;
    rqbV(dev, HOST_CLASS_STATUS, 13, true); // an entry neither received nor configured is not listed

    auto rows = fill(childPath(1));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], withQuality(statusRow(5, t, 3, 0, 0, 1), 0x01));
    EXPECT_EQ(rows[0].size(), 23u);
    EXPECT_EQ(rows[1], withQuality(statusRow(6, t, 3, 3, 7, 0), 0xC4));
    EXPECT_EQ(rows[2], withQuality(statusRow(7, t, 2, 0, 0, 0), 0xC7));
    EXPECT_EQ(rows[3], noQuality(statusRow(8, 1710506710, 2, 0, 0, 0))); // stamped; M!: value stays 0
    EXPECT_EQ(rows[3].size(), 18u);
    EXPECT_EQ(rows[4], withQuality(statusRow(12, 0, 2, 3, 7, 0), 0x00));
}

TEST_F(TreeTest, AnalogRows) {
    node->prop("qrbBaseTma", "3:7");
    dev = attachData();
    port->recv(frame(1, n++, 1, 3, {0x00, 0x01, 0x00, 0x00, 0x00, 0xC0, 0x3F, 0x01, 0x01, 0xFF, 1,
                                    2,    3,    4,    0x10, 0x27, 0x2D, 0x0C, 0x0F, 0x03, 0x18}));
    rqbMarkValue(dev, HOST_CLASS_ANALOG, 256);
    RqbValue v{};
    ASSERT_TRUE(rqbReadValue(dev, HOST_CLASS_ANALOG, 256, &v));
    auto rows = fill(childPath(2));
    ASSERT_EQ(rows.size(), 2u);
    Bytes first{6, 26, 0x00, 0x01};
    putLe32(first, v.time);
    first.insert(first.end(),
                 {3, 0, 3, 0, 7, 0, 0x00, 0x01, 0x00, 0x00, 0xC0, 0x3F, 0, 'q', '=', '0', '0', 0});
    EXPECT_EQ(rows[0], first);
    ASSERT_EQ(rows[1].size(), 21u);
    EXPECT_EQ(rows[1][1], 21);
    EXPECT_EQ(le16(rows[1], 2), 257);
    EXPECT_EQ(le16(rows[1], 8), 2); // not valid
    EXPECT_EQ(le32(rows[1], 16), 0x04030201u);
    EXPECT_EQ(rows[1][20], 0);
}

TEST_F(TreeTest, ControlRows) {
    node->prop("qrbBaseTma", "3:7");
    auto& group = node->child("TMO_QRB_CTRLS");
    group.child("TMO_QRB_CTRL").prop("qrbCtlNum", "40").prop("qrbCtlTma", "5:6:17");
    group.child("TMO_QRB_CTRL").prop("qrbCtlNum", "2");
    dev = attachData();
    auto rows = fill(childPath(4));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Bytes{5, 23, 40, 0, 0, 0, 0, 0, 3, 0, 5, 0, 6, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rows[1], (Bytes{5, 23, 2, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(TreeTest, NoControlsNoRows) {
    dev = attachData();
    EXPECT_TRUE(fill(childPath(4)).empty());
    EXPECT_TRUE(fill(childPath(10)).empty());
    EXPECT_TRUE(fill(childPath(1)).empty());
}

TEST_F(TreeTest, DeviceRows) {
    dev = attachData();
    const uint32_t from = uxtime();
    port->recv(frame(1, 5, 5, 0, {}));
    port->recv(frame(2, 7, 5, 0, {}));
    port->recv(frame(0x44332211, 1, 5, 0, {}));
    port->recv(frame(2, 9, 5, 0, {}));
    const uint32_t to = uxtime();
    auto text = [](const std::string& s) {
        Bytes r(s.size() + 3, 0);
        r[1] = (uint8_t)r.size();
        std::copy(s.begin(), s.end(), r.begin() + 2);
        return r;
    };
    auto hostTime = [](uint32_t seconds) {
        char t[64] = "";
        sprint_uxtime(seconds, t);
        return std::string(t);
    };
    // The receive time is a second of the receiving.
    auto receivedAs = [&](const Bytes& row, const std::string& head) {
        for (uint32_t t = from; t <= to; ++t)
            if (row == text(head + hostTime(t) + " }")) return true;
        return false;
    };
    auto rows = fill(childPath(10));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(receivedAs(rows[0], "*FACE01000000:  { NP=5 ")) << th::hexText(rows[0]);
    EXPECT_TRUE(receivedAs(rows[1], "*FACE02000000:  { NP=9 SQERR ")) << th::hexText(rows[1]);
    EXPECT_TRUE(receivedAs(rows[2], "*FACE11223344:  { NP=1 ")) << th::hexText(rows[2]);
}

TEST_F(TreeTest, RowEnvelopeLimits) {
    dev = attachData();
    uint8_t record[300] = {9, 0, 1, 2};
    port->clearSends();
    rqbSendRow(dev->link->port, record, 256, 1, 0xFF);
    rqbSendRow(dev->link->port, record, 4, 0x1000000, 0xFF);
    EXPECT_TRUE(port->userData().empty());

    rqbSendRow(dev->link->port, record, 4, 0x123456, 0xFF);
    rqbSendRow(dev->link->port, record, 255, 7, 0xA5);
    auto rows = port->userData();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Bytes{9, 5, 1, 2, 0x12}));
    ASSERT_EQ(rows[1].size(), 261u);
    EXPECT_EQ(rows[1][1], 255); // the length byte is capped
    EXPECT_EQ(Bytes(rows[1].end() - 6, rows[1].end()), (Bytes{0, 'q', '=', 'A', '5', 0}));
}

} // namespace
} // namespace rqbt
