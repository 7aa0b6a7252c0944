// The test host itself: table layout, the entries' recorders, ports' send routines, commands, trees.
#include "testhost/testhost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

// Reads one function pointer out of the host's table, as a driver would. The offset is translated
// by hostDftEntryPos before use, and memcpy avoids assumptions about alignment and type. Nothing
// checks that Fn fits the entry or that the entry is set, so the caller must name the matching
// type and not call an entry that was nulled.
template <class Fn> Fn entry(th::Host& host, uint32_t offset32) {
    Fn fn;
    std::memcpy(&fn, static_cast<uint8_t*>(host.table()) + hostDftEntryPos(offset32), sizeof fn);
    return fn;
}

// An address in the host's form: 16 numbers, of which those before the first -1 count, here 7, 2,
// 1.
int32_t addr[16] = {7, 2, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The host is one object shared by the tests, so it is reset before each of them; otherwise
// records, objects or table changes of an earlier test would spoil the counts.
class HostTest : public ::testing::Test {
  protected:
    void SetUp() override { host.reset(); }
    th::Host& host = th::Host::get();
};

TEST_F(HostTest, TableLayout) {
    const uint8_t* t = static_cast<const uint8_t*>(host.table());
    EXPECT_EQ(th::hexText(th::Bytes(t, t + 4)), "54 46 44 00");
    uint32_t size;
    std::memcpy(&size, t + 4, 4);
    // The size points just past the last entry: the one at 112 is followed by position 116.
    EXPECT_EQ(size, hostDftEntryPos(116));
    for (uint32_t offset : {20u, 64u, 100u, 104u, 108u, 112u})
        EXPECT_NE(entry<void*>(host, offset), nullptr) << offset;
    EXPECT_EQ(entry<void*>(host, 24), nullptr);
    // Shortens only the stated size, so that the table appears to end where the entry at 112 would
    // begin.
    host.setSizeForEnd(112);
    std::memcpy(&size, t + 4, 4);
    EXPECT_EQ(size, hostDftEntryPos(112));
    // Unlike the shortened size, this leaves the table's length alone and empties a single entry;
    // reset brings the entry back.
    host.setEntry(HOST_DFT_PORT_MESSAGE, nullptr);
    EXPECT_EQ(entry<void*>(host, 108), nullptr);
    host.reset();
    EXPECT_NE(entry<void*>(host, 108), nullptr);
}

TEST_F(HostTest, EntriesRecordWhatTheyGet) {
    const uint8_t frame[] = {0xFA, 0xCE, 0x01};
    entry<DftTraceFn>(host, HOST_DFT_TRACE)(addr, 4, "sent", "RQ-BUS", frame, 3);
    // Address, type name and frame may all be null: the record then holds an empty path and an
    // empty frame.
    entry<DftTraceFn>(host, HOST_DFT_TRACE)(nullptr, 3, "text only", nullptr, nullptr, 0);
    const auto traces = host.traces();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].addr, (th::Path{7, 2, 1}));
    EXPECT_EQ(traces[0].direction, 4);
    EXPECT_EQ(traces[0].text, "sent");
    EXPECT_EQ(traces[0].typeName, "RQ-BUS");
    EXPECT_EQ(th::hexText(traces[0].frame), "FA CE 01");
    EXPECT_TRUE(traces[1].addr.empty());
    EXPECT_TRUE(traces[1].frame.empty());

    ValueRecord v{1, 2, 3, HOST_KIND_STATUS, 0, 1, {1, 0, 0, 0}};
    ValueTime vt{1710506710u, 250, 0};
    entry<DftPutValueFn>(host, HOST_DFT_PUT_VALUE)(&v, &vt, 5, nullptr);
    // A null time is recorded as hasTime false, so a test can tell it from a time of zero.
    entry<DftPutValueFn>(host, HOST_DFT_PUT_VALUE)(&v, nullptr, 6, nullptr);
    const auto values = host.values();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].value.tmaC, 3);
    EXPECT_TRUE(values[0].hasTime);
    EXPECT_EQ(values[0].time.ms, 250);
    EXPECT_EQ(values[0].stateCode, 5);
    EXPECT_FALSE(values[1].hasTime);

    SubscriptionEntry list[2] = {{nullptr, HOST_CLASS_STATUS, 1, 0, 1, 2, 3},
                                 {nullptr, HOST_CLASS_ANALOG, 1, 2, 1, 2, 4}};
    entry<DftSubscribeFn>(host, HOST_DFT_SUBSCRIBE)(addr, 2, list);
    ASSERT_EQ(host.subscriptions().size(), 1u);
    ASSERT_EQ(host.subscriptions()[0].entries.size(), 2u);
    EXPECT_EQ(host.subscriptions()[0].entries[1].c, 4);
    EXPECT_EQ(host.subscriptions()[0].entries[1].mode, 2);

    entry<DftPortMessageFn>(host, HOST_DFT_PORT_MESSAGE)(addr, 1, "hello\n");
    ASSERT_EQ(host.portMessages().size(), 1u);
    EXPECT_EQ(host.portMessages()[0].level, 1);
    EXPECT_EQ(host.portMessages()[0].text, "hello\n");

    host.clearRecords();
    EXPECT_TRUE(host.traces().empty());
    EXPECT_TRUE(host.values().empty());
    EXPECT_TRUE(host.subscriptions().empty());
    EXPECT_TRUE(host.portMessages().empty());
}

TEST_F(HostTest, EnumerationAnswersFromConfiguredObjects) {
    host.configureObjects(HOST_CLASS_STATUS, 1, 2, {200, 5, 1, 9, 3});
    host.configureObjects(HOST_CLASS_ANALOG, 1, 2, {0xFFFF});
    auto enumerate = entry<DftEnumObjectsFn>(host, HOST_DFT_ENUM_OBJECTS);
    uint16_t numbers[128];
    // The answer is in ascending order, whatever the order of configuration, and starts from the
    // last argument: from 2 upwards, {200, 5, 1, 9, 3} gives 3, 5, 9, 200.
    ASSERT_EQ(enumerate(HOST_CLASS_STATUS, 128, numbers, 1, 2, 2), 4);
    EXPECT_EQ(std::vector<uint16_t>(numbers, numbers + 4), (std::vector<uint16_t>{3, 5, 9, 200}));
    // Capacity cuts the answer off at its low end: from 0 with room for two, only 1 and 3 come
    // back. A caller can go on by asking again from a higher number.
    ASSERT_EQ(enumerate(HOST_CLASS_STATUS, 2, numbers, 1, 2, 0), 2);
    EXPECT_EQ(std::vector<uint16_t>(numbers, numbers + 2), (std::vector<uint16_t>{1, 3}));
    EXPECT_EQ(enumerate(HOST_CLASS_STATUS, 128, numbers, 1, 2, 201), 0);
    EXPECT_EQ(enumerate(HOST_CLASS_STATUS, 128, numbers, 1, 3, 0), 0);
    // The highest 16-bit number is a valid object number, not an end mark.
    ASSERT_EQ(enumerate(HOST_CLASS_ANALOG, 128, numbers, 1, 2, 0), 1);
    EXPECT_EQ(numbers[0], 0xFFFF);
    const auto calls = host.enumCalls();
    // Calls that found nothing are recorded too: two of these five answered 0.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[1].capacity, 2u);
    EXPECT_EQ(calls[2].first, 201);
    EXPECT_EQ(calls[0].answered, 4);
    host.clearObjects();
    EXPECT_EQ(enumerate(HOST_CLASS_STATUS, 128, numbers, 1, 2, 0), 0);
}

TEST_F(HostTest, RecordersTakeCallsFromManyThreads) {
    auto trace = entry<DftTraceFn>(host, HOST_DFT_TRACE);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([trace] {
            for (int i = 0; i < 200; ++i)
                trace(addr, 3, "x", "T", nullptr, 0);
        });
    for (auto& t : threads)
        t.join();
    // 8 threads with 200 calls each make 1600; a recorder without proper locking could lose some.
    // The count is read after the joins, when no call is still running.
    EXPECT_EQ(host.traces().size(), 1600u);
}

TEST(PortTest, SendRecordsAndAnswersAsTold) {
    th::Port port(0x1234, 2, 3, 9);
    PortTarget* t = port.target();
    EXPECT_EQ(static_cast<uint8_t*>(port.record()) + HOST_PORT_TARGET_OFFSET, reinterpret_cast<uint8_t*>(t));
    EXPECT_EQ(t->D, 0x1234u);
    EXPECT_EQ(port.path(), (th::Path{0x1234, 2, 3}));
    ASSERT_NE(t->Send, nullptr);

    const th::Bytes frame = th::hex("01 02 03 04");
    EXPECT_EQ(t->Send(t->D, 2, 3, 9, frame.data(), 4, HOST_SEND_FRAME_LIMIT), 0);
    port.setFrameResult(-7);
    // A refused frame is still recorded, which is why two frames are expected below although this
    // one returned -7.
    EXPECT_EQ(t->Send(t->D, 2, 3, 9, frame.data(), 2, HOST_SEND_FRAME_LIMIT), -7);

    ResultRecord r{};
    r.msgCode = 7;
    r.cmdRef = 99;
    r.success = 1;
    port.setTmsResult(3);
    // On this channel a non-null pointer means a result record, even with a length of 0; the same
    // call with a null pointer, below, is a link query and answers with the link state instead.
    EXPECT_EQ(t->Send(HOST_SEND_TMS, 0, 0, 0, &r, 0, 0), 3);
    port.setLinkState(1);
    EXPECT_EQ(t->Send(HOST_SEND_TMS, 0, 0, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(t->Send(HOST_SEND_USERDATA, 0, 0, 0, frame.data(), 3, 0), 0);
    // A send to the port's own D without data counts as a notification. It returns 0 although the
    // frame result is still set to -7, and adds no frame.
    EXPECT_EQ(t->Send(t->D, 2, 3, 9, nullptr, 0, 0), 0);

    ASSERT_EQ(port.frames().size(), 2u);
    EXPECT_EQ(port.frames()[1], th::hex("0102"));
    ASSERT_EQ(port.results().size(), 1u);
    EXPECT_EQ(port.results()[0].cmdRef, 99u);
    ASSERT_EQ(port.userData().size(), 1u);
    EXPECT_EQ(port.userData()[0], th::hex("010203"));
    EXPECT_EQ(port.notifies(), 1);
    EXPECT_EQ(port.linkQueries(), 1);
    // The sum of two frames, one result, one link query, one block of user data and one
    // notification.
    EXPECT_EQ(port.sends().size(), 6u);
    EXPECT_EQ(port.sends()[0].limit, HOST_SEND_FRAME_LIMIT);
    port.clearSends();
    EXPECT_TRUE(port.sends().empty());
    port.setNoSend(true);
    EXPECT_EQ(t->Send, nullptr);
    port.setNoSend(false);
    EXPECT_NE(t->Send, nullptr);
}

// Send is a plain function pointer without an object argument, so two ports are told apart by
// having different routines. A call through one must not appear in the records of the other.
TEST(PortTest, EachPortHasItsOwnRoutine) {
    th::Port a(1, 1, 1), b(2, 2, 2);
    EXPECT_NE(a.target()->Send, b.target()->Send);
    int hooked = 0;
    b.onSend = [&](const th::SendRec& rec) { hooked += static_cast<int>(rec.d); };
    b.target()->Send(2, 2, 2, 0, nullptr, 0, 0);
    EXPECT_EQ(a.sends().size(), 0u);
    EXPECT_EQ(b.sends().size(), 1u);
    // The hook adds up the D it sees, so 2 means that it ran once, with the D of the second port.
    EXPECT_EQ(hooked, 2);
}

// The handler is a plain function pointer, so its results are kept in static members. They outlive
// a test, hence the count is set to zero before use. The message is copied so that it can be read
// after the handler has returned.
struct FakeReceiver {
    static inline int calls = 0;
    static inline uint8_t message[HOST_MSG_SIZE];
    static void HOST_HANDLER_CC handle(RqbSubscriber*, const uint8_t* msg) {
        ++calls;
        std::memcpy(message, msg, sizeof message);
    }
};

TEST(CommandTest, DeliversAfterTheHostsChecks) {
    RqbSubscriber record{};
    // The check word ties the record to its own address: the low 32 bits of the address, combined
    // with the mask by exclusive or. The handler is guarded in a similar way by its complement.
    record.check = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&record)) ^ HOST_SUBSCRIBER_CHECK_MASK;
    record.handler = &FakeReceiver::handle;
    record.handlerNot = ~reinterpret_cast<uintptr_t>(record.handler);
    record.tag = HOST_TAG_SUBSCRIBER;
    FakeReceiver::calls = 0;
    ASSERT_TRUE(th::command(&record, 1024, 1, 2, 300, 1, 0xA1B2C3D4));
    EXPECT_EQ(FakeReceiver::calls, 1);
    // Bytes 6 to 21 hold the numbers low byte first: 1024 is 00 04, 300 is 2C 01, the value 1
    // takes four bytes, and the reference 0xA1B2C3D4 ends as D4 C3 B2 A1.
    EXPECT_EQ(th::hexText(th::Bytes(FakeReceiver::message + 6, FakeReceiver::message + 22)),
              "00 04 01 00 02 00 2C 01 01 00 00 00 D4 C3 B2 A1");

    RqbSubscriber bad = record; // its check word names another address
    EXPECT_FALSE(th::command(&bad, 1024, 1, 2, 3, 1, 1));
    // Flipping one bit spoils the tag, and flipping it again restores it, so each refusal below
    // has a single cause.
    record.tag ^= 1;
    EXPECT_FALSE(th::command(&record, 1024, 1, 2, 3, 1, 1));
    record.tag ^= 1;
    record.handlerNot ^= 1;
    EXPECT_FALSE(th::command(&record, 1024, 1, 2, 3, 1, 1));
    EXPECT_FALSE(th::command(nullptr, 1024, 1, 2, 3, 1, 1));
    // Still one call: the refused commands returned false without running the handler.
    EXPECT_EQ(FakeReceiver::calls, 1);
}

TEST(NodeTest, BuildsATree) {
    th::Node root("PORT");
    root.child("XALT").prop("Addr", "5");
    // child returns the new node and prop the node it was called on, so DEV ends up under RQBUS,
    // not under the root.
    root.child("RQBUS").prop("Addr", "6").child("DEV");
    char buffer[16];
    void* first = qvtNodeEnum(root, 0);
    ASSERT_NE(first, nullptr);
    qvtNodeGetName(first, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "XALT");
    void* second = qvtNodeGetNext(first);
    ASSERT_NE(qvtNPropGetText(second, "Addr", buffer, 15), 0);
    EXPECT_STREQ(buffer, "6");
    EXPECT_NE(qvtNodeEnum(second, 0), nullptr);
}

TEST(HexTest, RoundTrip) {
    EXPECT_EQ(th::hex("FA CE 01"), (th::Bytes{0xFA, 0xCE, 0x01}));
    EXPECT_EQ(th::hex("face01"), th::hex("FA CE 01"));
    EXPECT_EQ(th::hexText({0x00, 0x7F, 0xAB}), "00 7F AB");
    EXPECT_TRUE(th::hex("").empty());
    // Half a byte is refused, as is a character that is not a hex digit; neither is skipped.
    EXPECT_THROW(th::hex("F"), std::invalid_argument);
    EXPECT_THROW(th::hex("GG"), std::invalid_argument);
}

TEST(PathTest, StopsAtTheFirstMinusOne) {
    EXPECT_EQ(th::pathOf(addr), (th::Path{7, 2, 1}));
    EXPECT_TRUE(th::pathOf(nullptr).empty());
}

} // namespace
