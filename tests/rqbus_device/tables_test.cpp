// Value tables and the bus-device table.
#include "rqb_fixture.h"

#include <atomic>
#include <thread>

namespace rqbt {
namespace {

// Exercises the two kinds of table a device keeps: values, in pages of 256 entries per class, and
// the bus devices that have sent frames. Some tests call the table functions directly; others send
// frames through the port and read the result back from the tree rows. A received frame enters its
// sender in the bus-device table, and its type decides whether its items reach the value tables.
// The last test reads both tables while another thread receives.
class TablesTest : public RqbTest {};

TEST_F(TablesTest, PagesAreMadeOnFirstUseOnly) {
    RqbData* dev = attachData();
    EXPECT_EQ(rqbV(dev, 0x8002, 300, true), nullptr);
    EXPECT_EQ(rqbV(dev, HOST_CLASS_STATUS, 300, false), nullptr);
    for (auto& table : dev->valuePages)
        for (RqbValue* page : table)
            ASSERT_EQ(page, nullptr);

    RqbValue* entry = rqbV(dev, HOST_CLASS_STATUS, 300, true);
    ASSERT_NE(dev->valuePages[0][1], nullptr);
    EXPECT_EQ(entry, &dev->valuePages[0][1][44]);
    EXPECT_EQ(entry->value, 0u);
    EXPECT_EQ(entry->time, 0u);
    EXPECT_EQ(entry->mark, 0);
    EXPECT_EQ(rqbV(dev, HOST_CLASS_STATUS, 300, false), entry);
    EXPECT_EQ(dev->valuePages[1][1], nullptr); // the other class has tables of its own

    RqbValue* e511 = rqbV(dev, HOST_CLASS_ANALOG, 511, true);
    RqbValue* e512 = rqbV(dev, HOST_CLASS_ANALOG, 512, true);
    EXPECT_EQ(e511, &dev->valuePages[1][1][255]);
    EXPECT_EQ(e512, &dev->valuePages[1][2][0]);
}

TEST_F(TablesTest, MarkingAndReadingCopies) {
    RqbData* dev = attachData();
    RqbValue v{};
    EXPECT_FALSE(rqbReadValue(dev, HOST_CLASS_ANALOG, 65535, &v));
    EXPECT_TRUE(rqbMarkValue(dev, HOST_CLASS_ANALOG, 65535));
    ASSERT_TRUE(rqbReadValue(dev, HOST_CLASS_ANALOG, 65535, &v));
    EXPECT_EQ(v.mark, 1);
    EXPECT_EQ(v.time, 0u);
    EXPECT_FALSE(rqbMarkValue(dev, 0x8002, 1));
    EXPECT_FALSE(rqbReadValue(dev, 0x8002, 1, &v));
}

TEST_F(TablesTest, SequenceErrorsPerSender) {
    RqbData* dev = attachData();
    struct Step {
        uint32_t id;
        uint8_t n;
        uint8_t sqErr;
    };
    const Step steps[] = {{2, 7, 0}, {2, 9, 1}, {2, 10, 0}, {5, 200, 0}, {2, 255, 1}, {2, 0, 0}, {2, 0, 1}};
    char never[64] = "";
    sprint_uxtime(0, never);
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "id " << s.id << " N " << (int)s.n);
        port->recv(frame(s.id, s.n, 5, 0, {}));
        const std::vector<std::string> rows = busDeviceRows();
        const size_t slot = s.id == 2 ? 0 : 1;
        ASSERT_GT(rows.size(), slot);
        const std::string head =
            senderText(s.id) + ":  { NP=" + std::to_string(s.n) + (s.sqErr ? " SQERR " : " ");
        EXPECT_EQ(rows[slot].rfind(head, 0), 0u) << rows[slot];
        EXPECT_EQ(rows[slot].find(never), std::string::npos) << "a receive time: " << rows[slot];
    }
    EXPECT_EQ(busDeviceRows().size(), 2u);
    RqbBusDevice slot{};
    EXPECT_FALSE(rqbReadBusDevice(dev->link, RQB_BUS_DEVICES, &slot));
    EXPECT_FALSE(rqbReadBusDevice(dev->link, -1, &slot));
}

TEST_F(TablesTest, TableOf512SendersAndSenderZero) {
    attach();
    // Low byte 1: byte 2 of a frame never reads as a KORVEN-IP-T frame.
    auto idOf = [](uint32_t i) { return i << 8 | 1; };
    for (uint32_t i = 1; i <= RQB_BUS_DEVICES; ++i)
        port->recv(frame(idOf(i), 1, 5, 0, {}));
    // The table takes exactly 512 senders; the last of them still causes no message.
    EXPECT_TRUE(messagesAt(devPath()).empty());
    host.clearRecords();

    // The 513th sender is not entered, once reported per frame, and its frame is still dispatched.
    port->recv(frame(0x7777, 1, 2, 20, {5, 0, 1}));
    port->recv(frame(0x7777, 2, 2, 20, {6, 0, 1}));
    // Identifier 0 gets no special treatment in a full table: it is reported like any other new
    // sender, and its status 7 is stored.
    port->recv(frame(0, 3, 2, 20, {7, 0, 1}));
    const std::string tooMany = "DERN RQ-BUS: Too many RQ_BUS devices!\n";
    EXPECT_EQ(messagesAt(devPath()), (std::vector<std::string>{tooMany, tooMany, tooMany}));
    for (const auto& m : host.portMessages())
        EXPECT_EQ(m.level, 2);
    EXPECT_EQ(listedAt(childPath(1)), (std::vector<uint16_t>{5, 6, 7}));

    // The known senders go on being entered.
    port->recv(frame(idOf(3), 9, 5, 0, {}));
    const std::vector<std::string> rows = busDeviceRows();
    ASSERT_EQ(rows.size(), size_t(RQB_BUS_DEVICES));
    // Sender idOf(3) came third and keeps slot 2. Its number went from 1 to 9, hence the sequence
    // error.
    EXPECT_EQ(rows[2].rfind(senderText(idOf(3)) + ":  { NP=9 SQERR ", 0), 0u) << rows[2];
    for (int i = 0; i < RQB_BUS_DEVICES; ++i)
        ASSERT_EQ(rows[i].rfind(senderText(idOf(i + 1)) + ":", 0), 0u) << rows[i];
}

TEST_F(TablesTest, OnlyTypesOneToFourReachAHandler) {
    attach();
    // The items begin like status 5 in the type 2 frames of the other tests, so it is the type
    // alone that keeps them out.
    const Bytes items{5, 0, 1, 0x00, 0x00, 0x80, 0x3F};
    for (uint8_t type : {5, 6, 7, 0, 255})
        port->recv(frame(1, type, type, 20, items));
    EXPECT_TRUE(listedAt(childPath(1)).empty());
    EXPECT_TRUE(listedAt(childPath(2)).empty());
    EXPECT_TRUE(tracesAt(childPath(1)).empty());
    EXPECT_TRUE(tracesAt(childPath(2)).empty());
}

// Readers on other threads see every entry as one update wrote it.
TEST_F(TablesTest, ReadersSeeWholeUpdates) {
    RqbData* dev = attachData();
    constexpr uint32_t kFrames = 3000;
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (uint32_t k = 1; k <= kFrames; ++k) {
            Bytes item{5, 0, (uint8_t)(k & 0xF7)};
            putLe32(item, k);
            port->recv(frame(0x0101, (uint8_t)k, 1, 3, item));
        }
        done = true;
    });
    uint32_t seen = 0, last = 0;
    while (!done) {
        RqbValue v{};
        if (rqbReadValue(dev, HOST_CLASS_ANALOG, 5, &v) && v.time) {
            ASSERT_EQ(v.q, (uint8_t)(v.value & 0xF7));
            ASSERT_GE(v.value, last);
            last = v.value;
            ++seen;
        }
        RqbBusDevice b{};
        if (rqbReadBusDevice(dev->link, 0, &b)) {
            ASSERT_EQ(b.id, 0x0101u);
            ASSERT_EQ(b.sqErr, 0);
            ASSERT_NE(b.lastTime, 0u);
        }
        if (seen % 64 == 1) port->fill(childPath(10));
    }
    receiver.join();
    RqbValue v{};
    ASSERT_TRUE(rqbReadValue(dev, HOST_CLASS_ANALOG, 5, &v));
    EXPECT_EQ(v.value, kFrames);
}

} // namespace
} // namespace rqbt
