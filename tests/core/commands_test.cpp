// TMInit commands on a port, and the routing of received packets.
#include "core_fixture.h"

namespace core {
namespace {

// Drives TMInit commands and received packets through a port record, then checks the return code,
// the slot and what the host and the port recorded. Attaching puts a PortBase in the slot, and the
// later commands and the packet routing work from it, so most tests attach a node first. A node
// with an unknown tag serves where a PortBase without a device is wanted; that attach also writes
// an error line, which a test has to clear or expect.
class Commands : public HostTest {};

TEST_F(Commands, UnknownCommandsAreRejectedAndTouchNothing) {
    th::Port port(10, 1, 2);
    th::Node node("TMO_XALT");
    // The list includes 21000, the error code itself, to show that it has no meaning as a command.
    // A valid node is passed each time, so a command wrongly taken for attach would fill the slot.
    for (int command : {0, 6, 7, 10, 11, -1, 1000, 21000}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(init(command, port.record(), reinterpret_cast<intptr_t>(node.raw())), 21000);
        EXPECT_EQ(port.target()->slot, nullptr);
    }
    EXPECT_TRUE(port.sends().empty());
    EXPECT_EQ(host.errors(), "");
    EXPECT_TRUE(host.traces().empty());
}

TEST_F(Commands, CommandEightDoesNothing) {
    // Command 8 succeeds even with a null port, so it must return before looking at the record.
    EXPECT_EQ(init(8, nullptr, 0), 0);
    th::Port port(10, 1, 2);
    EXPECT_EQ(init(8, port.record(), 12345), 0);
    EXPECT_EQ(port.target()->slot, nullptr);
    EXPECT_EQ(host.errors(), "");
}

TEST_F(Commands, PortCommandsWithoutPortBaseDoNothing) {
    th::Port port(10, 1, 2);
    // An empty slot is no error: these commands return 0, unlike an unknown command, which gives
    // 21000.
    EXPECT_EQ(port.free(), 0);
    EXPECT_EQ(port.target()->slot, nullptr);
    EXPECT_EQ(port.describeText(), "");
    EXPECT_EQ(port.fill({10, 1, 2, 0}), 0);
    EXPECT_EQ(port.start(), 0);
    EXPECT_EQ(port.target()->slot, nullptr);
    EXPECT_TRUE(port.sends().empty());
    EXPECT_EQ(host.errors(), "");
}

TEST_F(Commands, UnknownTagLeavesAPortBaseWithoutDevices) {
    th::Port port(10, 1, 2, 0x5C);
    th::Node node("TMO_SOMETHING");
    EXPECT_EQ(port.attach(node), 0);
    EXPECT_EQ(host.errors(), "RQ-BUS: ktAllocDev(TMO_SOMETHING): unknown tag!\n");

    PortBase* base = baseOf(port);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->tag, KT_TAG_PORTBASE);
    EXPECT_EQ(ktPortDevice(base, ktXaltKind), nullptr);
    EXPECT_EQ(ktPortDevice(base, ktRqbKind), nullptr);
    EXPECT_EQ(base->target.D, 10u);
    EXPECT_EQ(base->target.A, 1);
    EXPECT_EQ(base->target.P, 2);
    EXPECT_EQ(base->target.portCode, 0x5C);
    EXPECT_EQ(base->target.Send, port.target()->Send);
    EXPECT_EQ(base->target.slot, nullptr); // copied before the slot was set
    const DevAddr expected = devAddr({10, 1, 2});
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(base->addr.w[i], expected.w[i]) << i;

    // A second attach reuses the PortBase.
    th::Node other("tmo_xalt"); // tags are case-sensitive
    EXPECT_EQ(port.attach(other), 0);
    EXPECT_EQ(baseOf(port), base);
    EXPECT_EQ(ktPortDevice(base, ktXaltKind), nullptr);
}

TEST_F(Commands, TheUnknownTagIsReadFromANameOfAnyLength) {
    th::Port port(10, 1, 2);
    const std::string longName(300, 'N');
    th::Node node(longName.c_str());
    EXPECT_EQ(port.attach(node), 0);
    // The message keeps the first 127 of the 300 characters and still ends with its closing text.
    EXPECT_EQ(host.errors(), "RQ-BUS: ktAllocDev(" + std::string(127, 'N') + "): unknown tag!\n");
}

TEST_F(Commands, FreeWipesAndReleasesThePortBase) {
    th::Port port(10, 1, 2);
    th::Node node("TMO_NONE");
    ASSERT_EQ(port.attach(node), 0);
    PortBase* base = baseOf(port);
    ASSERT_TRUE(ktCheckBase(base));
    EXPECT_EQ(port.free(), 0);
    EXPECT_EQ(port.target()->slot, nullptr);
    // Freeing an already empty slot succeeds. The old base pointer is not read again, as its
    // memory has been released.
    EXPECT_EQ(port.free(), 0);
}

TEST_F(Commands, ASlotHoldingSomethingElseIsBusy) {
    th::Port port(10, 1, 2);
    th::Node node("TMO_XALT");
    uint32_t notABase[32] = {0x11151E12};
    port.target()->slot = notABase;
    EXPECT_EQ(port.attach(node), 183);
    EXPECT_EQ(port.target()->slot, notABase);
    // D is printed as eight hex digits, so 10 becomes 0000000A, while A and P are decimal.
    EXPECT_EQ(host.errors(), "RQ-BUS: Port (D0000000A:A1:P2)  already busy!\n");

    host.clearRecords();
    // The same refusal is checked in the other message language, which this global selects.
    qvsIF_LANG = 0;
    EXPECT_EQ(port.attach(node), 183);
    // The literal is split after some escapes because a hex escape takes in every hex digit that
    // follows: without the break, \xC4 would swallow the digits of 0000000A.
    EXPECT_EQ(host.errors(), "RQ-BUS: \xCF\xEE\xF0\xF2 (\xC4"
                             "0000000A:\xC0"
                             "1:\xCF"
                             "2) \xF3\xE6\xE5 \xE7\xE0\xED\xFF\xF2!\n");
    // The setting is global and would outlast this block, so it is put back.
    qvsIF_LANG = 1;

    // Commands that use the PortBase leave the foreign slot alone.
    host.clearRecords();
    EXPECT_EQ(port.start(), 0);
    EXPECT_EQ(port.fill({10, 1, 2, 0}), 0);
    EXPECT_EQ(port.recv(th::Bytes{1, 2, 3}), 0);
    EXPECT_TRUE(port.sends().empty());
    EXPECT_TRUE(host.traces().empty());
    EXPECT_EQ(notABase[0], 0x11151E12u);
    // The slot must be emptied by hand: the Port destructor issues command 3 when the slot holds
    // something, and by then the array, declared later, is already gone.
    port.target()->slot = nullptr;
}

TEST_F(Commands, AnUnreadableSlotIsBusy) {
    th::Port port(0xABCDEF01, -5, 7);
    th::Node node("TMO_XALT");
    // Reading this low address faults, and attach has to answer busy instead of passing the fault
    // on as 21006.
    void* unreadable = reinterpret_cast<void*>(static_cast<uintptr_t>(0x34));
    port.target()->slot = unreadable;
    EXPECT_EQ(port.attach(node), 183);
    EXPECT_EQ(port.target()->slot, unreadable);
    EXPECT_EQ(host.errors(), "RQ-BUS: Port (DABCDEF01:A-5:P7)  already busy!\n");
    EXPECT_EQ(port.free(), 0); // not a PortBase: only the slot is cleared
    EXPECT_EQ(port.target()->slot, nullptr);
}

TEST_F(Commands, AFaultInsideACommandGives21006) {
    // A port record that cannot be read (its PortTarget aligned as a 64-bit build needs it).
    void* badRecord = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 - HOST_PORT_TARGET_OFFSET));
    // These are attach, free, describe, fill and start, each of which has to read the port record.
    // The subtraction above places the PortTarget at exactly 0x1000.
    for (int command : {2, 3, 4, 5, 9}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(init(command, badRecord, 0), 21006);
    }
    EXPECT_EQ(host.errors(), "");
}

TEST_F(Commands, AFaultWhileCreatingADeviceKeepsThePortBase) {
    th::Port port(10, 1, 2);
    void* badNode = reinterpret_cast<void*>(static_cast<uintptr_t>(0x40));
    // The PortBase is put in the slot before the node is read, so the fault at the node address
    // returns 21006 but leaves the slot filled.
    EXPECT_EQ(init(2, port.record(), reinterpret_cast<intptr_t>(badNode)), 21006);
    void* const slot = port.target()->slot;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(port.describeText(), "") << "no device";
    // The port record stays sound: the next node gets its device in it.
    th::Node xalt("TMO_XALT");
    EXPECT_EQ(port.attach(xalt), 0);
    EXPECT_EQ(port.target()->slot, slot);
    EXPECT_EQ(port.describeText(), "10,1,2,0;3,KORVEN-T\r\n");
}

TEST_F(Commands, ReceiveWithoutTargetCallsNothing) {
    // A null packet with length 5 shows that the missing target ends the call before the packet is
    // read.
    EXPECT_EQ(th::driver().recv(nullptr, nullptr, 5), 0);
    const uint8_t packet[] = {1, 2, 3};
    EXPECT_EQ(th::driver().recv(nullptr, packet, sizeof packet), 0);
    EXPECT_TRUE(host.traces().empty());
    EXPECT_EQ(host.errors(), "");
}

TEST_F(Commands, ReceiveWithoutPortBaseCallsNothing) {
    th::Port port(10, 1, 2);
    EXPECT_EQ(port.recv(th::Bytes{1, 2, 3}), 0);
    // Without a PortBase not even the data-less notification goes out, in contrast to the attached
    // port in the next test.
    EXPECT_TRUE(port.sends().empty());
    EXPECT_TRUE(host.traces().empty());
}

TEST_F(Commands, AnUnclaimedPacketNotifiesTheHostAndIsTraced) {
    th::Port port(10, 1, 2, 7);
    th::Node node("TMO_NONE");
    ASSERT_EQ(port.attach(node), 0);
    host.clearRecords();

    const th::Bytes packet = th::hex("01 02 03 04 05 06 07 08 09");
    EXPECT_EQ(port.recv(packet), 0);
    EXPECT_EQ(port.notifies(), 1);
    // The data-less notification, then the packet traced as nobody's.
    EXPECT_EQ(port.sends(), (std::vector<th::SendRec>{{10, 1, 2, 7, {}, false, 0, 0}}));
    auto traces = host.traces();
    EXPECT_EQ(traces, (std::vector<th::TraceRec>{{{10, 1, 2}, 3, "??? -", "RQ-BUS", packet}}));

    host.clearRecords();
    EXPECT_EQ(port.recv(packet.data(), 0), 0);
    traces = host.traces();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].text, "???");
    EXPECT_TRUE(traces[0].frame.empty());
    // Clearing the host's records leaves the port's own sends alone, so the count goes on from 1
    // to 2.
    EXPECT_EQ(port.notifies(), 2);
}

TEST_F(Commands, NotifyHandsBackThePortCodeTheHostHoldsNow) {
    th::Port port(10, 1, 2, 7);
    th::Node node("TMO_NONE");
    ASSERT_EQ(port.attach(node), 0);
    // Attach copied code 7 into the PortBase; the send must carry 0x42, so the code is read from
    // the port record at each notification.
    port.target()->portCode = 0x42;
    port.target()->D = 99; // the rest of the descriptor is the copy taken at creation
    ASSERT_EQ(port.recv(th::Bytes{1}), 0);
    const auto sends = port.sends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].code, 0x42);
    EXPECT_EQ(sends[0].d, 10u);
    port.target()->D = 10;
}

TEST_F(Commands, ReceiveWithoutSendRoutineStillTraces) {
    th::Port port(10, 1, 2);
    // Send is cleared before attach because the PortBase takes its own copy of the PortTarget,
    // routine included.
    port.setNoSend(true);
    th::Node node("TMO_NONE");
    ASSERT_EQ(port.attach(node), 0);
    EXPECT_EQ(port.recv(th::Bytes{1, 2}), 0);
    EXPECT_TRUE(port.sends().empty());
    ASSERT_EQ(host.traces().size(), 1u);
}

TEST_F(Commands, AFaultWhileRoutingEndsOnlyThatPacket) {
    th::Port port(10, 1, 2);
    port.target()->Send = faultingSend;
    th::Node node("TMO_NONE");
    ASSERT_EQ(port.attach(node), 0);
    host.clearRecords();
    EXPECT_EQ(port.recv(th::Bytes{1, 2}), 0);
    EXPECT_EQ(port.recv(th::Bytes{1, 2}), 0);
    EXPECT_TRUE(host.traces().empty()); // each fault ended its routing before the trace
    // The faults were the host's send routine's: each is reported.
    const std::string errors = host.errors();
    const std::string report = "RQ-BUS: EXCEPTION FILTER - ktNotify(): Exception C0000005 at ";
    const size_t first = errors.find(report);
    ASSERT_EQ(first, 0u) << errors;
    EXPECT_NE(errors.find(report, first + 1), std::string::npos) << errors;
    EXPECT_EQ(errors.find(report, errors.find(report, first + 1) + 1), std::string::npos) << errors;
    EXPECT_EQ(port.free(), 0);
}

} // namespace
} // namespace core
