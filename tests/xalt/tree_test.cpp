// The device's tree: description lines, and the row records of its nodes.
#include "xalt_fixture.h"

#include "host/qvs.h"

namespace xt {
namespace {

// Builds the expected 17-byte status row; the second byte is that length. Number, time and the
// object's last part are little-endian, while its first two parts sit alone at bytes 10 and 12.
// Byte 8 is 3 once a time is set and 2 before that. For 200:255:65534 the object bytes are 200, 0,
// 255, 0, 0xFE, 0xFF.
Bytes statusRow(uint16_t number, uint32_t time, uint32_t objectTma, uint8_t value) {
    Bytes row = {2, 17, uint8_t(number), uint8_t(number >> 8)};
    row = cat(row, le32(time));
    row = cat(row, {uint8_t(time ? 3 : 2), 0, uint8_t(objectTma >> 24), 0, uint8_t(objectTma >> 16), 0,
                    uint8_t(objectTma), uint8_t(objectTma >> 8), value});
    return row;
}
// Same layout up to byte 15, followed by the value as four little-endian bytes, 20 in total.
// Taking int32_t keeps the sign, so -2 ends in FE FF FF FF.
Bytes analogRow(uint16_t index, uint32_t time, uint32_t objectTma, int32_t value) {
    Bytes row = {3, 20, uint8_t(index), uint8_t(index >> 8)};
    row = cat(row, le32(time));
    row = cat(row, {uint8_t(time ? 3 : 2), 0, uint8_t(objectTma >> 24), 0, uint8_t(objectTma >> 16), 0,
                    uint8_t(objectTma), uint8_t(objectTma >> 8)});
    return cat(row, le32(uint32_t(value)));
}

class XaltTree : public XaltTest {};

// Blocks are declared as 7, 0, 7 but listed once each in ascending order, with the status node
// last under row number 65535. The leading 16 is kD (0x10) in decimal.
TEST_F(XaltTree, LinesForTheDeviceItsBlocksAndItsStatuses) {
    analog("7", "1", "1:1:1");
    analog("0", "3", "1:1:2");
    analog("7", "2", "1:1:3");
    status("9", "1:1:4");
    attach();
    EXPECT_EQ(port->describeText(), "16,2,3,0;3,KORVEN-T\r\n"
                                    "16,2,3,0,0;4,Analog block 0\r\n"
                                    "16,2,3,0,7;4,Analog block 7\r\n"
                                    "16,2,3,0,65535;4,Statuses\r\n");
}

// The listing depends on the configuration, but the request for row 65535 does not: it returns 32
// rows with time, object and value all 0.
TEST_F(XaltTree, NoStatusNodeWithoutConfiguredStatusesYetAllRowsOnRequest) {
    attach();
    EXPECT_EQ(port->describeText(), "16,2,3,0;3,KORVEN-T\r\n");
    auto r = rows(65535);
    ASSERT_EQ(r.size(), 32u);
    for (uint16_t i = 0; i < 32; ++i)
        EXPECT_EQ(r[i], statusRow(i, 0, 0, 0)) << i;
}

TEST_F(XaltTree, StatusRowsBeforeAndAfterTheFirstMessage) {
    // Large parts check that no byte of the object is cut off; the 0 first part below must still
    // count as a valid object.
    status("5", "200:255:65534");
    status("31", "0:1:1");
    attach();
    auto before = rows(65535);
    ASSERT_EQ(before.size(), 32u);
    EXPECT_EQ(before[0], statusRow(0, 0, 0, 0));
    EXPECT_EQ(before[5], statusRow(5, 0, tma(200, 255, 65534), 0));
    EXPECT_EQ(before[31], statusRow(31, 0, tma(0, 1, 1), 0));

    // The clock is read before and after the message, so the stamped time can be checked without
    // knowing the exact second.
    const uint32_t from = uxtime();
    ASSERT_TRUE(handled(statusMsg(0x80000020)));
    const uint32_t to = uxtime();
    auto after = rows(65535);
    ASSERT_EQ(after.size(), 32u);
    const uint32_t time =
        after[0][4] | (after[0][5] << 8) | (after[0][6] << 16) | uint32_t(after[0][7] << 24);
    EXPECT_GE(time, from);
    EXPECT_LE(time, to);
    for (uint16_t i = 0; i < 32; ++i) {
        const uint32_t objectTma = i == 5 ? tma(200, 255, 65534) : i == 31 ? tma(0, 1, 1) : 0;
        // One message stamps all 32 rows with the same time. 0x80000020 sets bits 5 and 31, so
        // those rows alone hold 1.
        EXPECT_EQ(after[i], statusRow(i, time, objectTma, (i == 5 || i == 31) ? 1 : 0)) << i;
    }
}

// Entries declared as 9, 2, 63 come back sorted by index. An unusable object text keeps its entry
// and row, with object 0.
TEST_F(XaltTree, AnalogRowsOfConfiguredEntriesInOrder) {
    analog("4", "9", "3:4:5");
    analog("4", "2", "6:7:8");
    analog("4", "63", "bad");
    attach();
    auto before = rows(4);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0], analogRow(2, 0, tma(6, 7, 8), 0));
    EXPECT_EQ(before[1], analogRow(9, 0, tma(3, 4, 5), 0));
    EXPECT_EQ(before[2], analogRow(63, 0, 0, 0));

    const uint32_t from = uxtime();
    // Eight values from index 2 end at index 9, so the first and last land in the two declared
    // entries and the six between have no row.
    ASSERT_TRUE(handled(analogMsg(4, 2, {-2, 1, 2, 3, 4, 5, 6, 32767})));
    ASSERT_TRUE(handled(analogMsg(4, 63, {-32768})));
    const uint32_t to = uxtime();
    auto after = rows(4);
    ASSERT_EQ(after.size(), 3u);
    const uint32_t time =
        after[0][4] | (after[0][5] << 8) | (after[0][6] << 16) | uint32_t(after[0][7] << 24);
    EXPECT_GE(time, from);
    EXPECT_LE(time, to);
    EXPECT_EQ(after[0], analogRow(2, time, tma(6, 7, 8), -2));
    EXPECT_EQ(Bytes(after[0].begin() + 16, after[0].end()), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(after[1], analogRow(9, time, tma(3, 4, 5), 32767));
    // Index 63 came in a separate message that may fall into the next second, so its time is read
    // on its own.
    const uint32_t time63 =
        after[2][4] | (after[2][5] << 8) | (after[2][6] << 16) | uint32_t(after[2][7] << 24);
    EXPECT_EQ(after[2], analogRow(63, time63, 0, -32768));
}

// A request without an answer still returns 0 and sends no rows. The row number must be compared
// in full: 0x80000004 has 4 in its low byte, and cutting it down would wrongly return the declared
// block 4.
TEST_F(XaltTree, RequestsThatSendNothing) {
    analog("4", "9", "3:4:5");
    status("1", "1:1:1");
    attach();
    const struct {
        const char* name;
        th::Path request;
    } cases[] = {
        {"row 300", {int32_t(kD), kA, kP, 0, 300}},
        {"block without a table", {int32_t(kD), kA, kP, 0, 5}},
        {"row 256", {int32_t(kD), kA, kP, 0, 256}},
        {"row -2", {int32_t(kD), kA, kP, 0, -2}},
        {"negative row below 256 as unsigned", {int32_t(kD), kA, kP, 0, int32_t(0x80000004)}},
        {"device node while correction is off", {int32_t(kD), kA, kP, 0}},
        {"another device kind", {int32_t(kD), kA, kP, 1, 65535}},
        {"the port itself", {int32_t(kD), kA, kP}},
    };
    for (const auto& c : cases) {
        port->clearSends();
        EXPECT_EQ(port->fill(c.request), 0) << c.name;
        EXPECT_TRUE(port->userData().empty()) << c.name;
    }
    // The same device still answers for block 4, so the silence above comes from the requests and
    // not from a device that sends nothing.
    EXPECT_EQ(rows(4).size(), 1u);
}

} // namespace
} // namespace xt
