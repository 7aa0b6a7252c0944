// Host routines that fault while the driver calls them (function table entries, the port's send
// routine, the configuration tree): the named guard reports, the operation ends alone, and the next
// operation works.
#include "faulting_host.h"

#include <future>

namespace robust {
namespace {

class HostFaultTest : public PortTest {
  protected:
    void SetUp() override {
        PortTest::SetUp();
        faultingSends = 0;
        realSend = port->target()->Send;
        port->target()->Send = &switchableSend; // the PortBase copies it at creation
        host.configureObjects(HOST_CLASS_STATUS, kBaseA, kBaseB, {1, 2});
        host.configureObjects(HOST_CLASS_ANALOG, kBaseA, kBaseB, {1, 2});
        attachBoth();
        rqbMarkConfigured(rqb(), HOST_CLASS_STATUS); // as at a link-up, without the worker
        rqbMarkConfigured(rqb(), HOST_CLASS_ANALOG);
        host.clearRecords();
        port->clearSends();
    }
    void TearDown() override {
        faultingSends = 0;
        PortTest::TearDown();
    }

    static void* entry(uint32_t offset) { return tableEntry(offset); }

    // The next operations after the fault: a status frame is stored, published and traced, and its row
    // comes back from a fill that must not wait for a lock the fault left held.
    void nextOperationsWork() {
        host.clearRecords();
        port->clearSends();
        ASSERT_EQ(port->recv(rqbFrame(5, 50, 2, 3, statusItem(2, 0x01))), 0);
        bool published = false;
        for (const th::ValueRec& v : host.values())
            published |= v.value.tmaC == 2 && v.value.kind == HOST_KIND_STATUS && v.value.value[0] == 1;
        EXPECT_TRUE(published);
        EXPECT_FALSE(host.traces().empty());
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> filled = done->get_future();
        th::Port* p = port.get();
        const th::Path request = rqbPath({1});
        std::thread fill([p, request, done] {
            p->fill(request);
            done->set_value();
        });
        const bool finished = filled.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        ASSERT_TRUE(finished) << "the fill waits for a lock that a fault left held";
        fill.join();
        EXPECT_FALSE(port->userData().empty());
    }
};

// The frame trace and the item trace each fault; decoding and publishing go on between them. The last item
// trace of a STATUSes frame runs in the frame's guard, an ANALOGs frame's in the items' own guard: either
// is reported as a trace.
TEST_F(HostFaultTest, TraceFaultsWhileAFrameIsReceived) {
    const struct {
        const char* what;
        th::Bytes frame;
    } cases[] = {
        {"STATUSes", rqbFrame(5, 0, 2, 3, statusItem(1, 0x01))},
        {"ANALOGs", rqbFrame(5, 0, 1, 3, analogItem(1, 0x00, 2.5f))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.clearRecords();
        port->clearSends();
        void* trace = entry(HOST_DFT_TRACE);
        host.setEntry(HOST_DFT_TRACE, reinterpret_cast<void*>(&faultingTrace));
        ASSERT_EQ(port->recv(c.frame), 0);
        const std::string errors = host.errors();
        EXPECT_EQ(countReports(errors, "ktTrace"), 2u) << errors;
        EXPECT_EQ(countReports(errors, "rqbRecvAnalogS"), 0u) << errors;
        ASSERT_EQ(host.values().size(), 1u);
        EXPECT_EQ(host.values()[0].value.tmaC, 1);
        EXPECT_EQ(port->notifies(), 1);
        host.setEntry(HOST_DFT_TRACE, trace);
        nextOperationsWork();
    }
}

TEST_F(HostFaultTest, TraceFaultsWhileKorvenValuesAreReceived) {
    void* trace = entry(HOST_DFT_TRACE);
    host.setEntry(HOST_DFT_TRACE, reinterpret_cast<void*>(&faultingTrace));
    ASSERT_EQ(port->recv(xaltAnalogs(7, 1, {10, -20, 30})), 0);
    // The message's trace and each value's trace fault; every value is still stored and published, in order.
    EXPECT_EQ(countReports(host.errors(), "ktTrace"), 4u) << host.errors();
    ASSERT_EQ(host.values().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(host.values()[i].value.tmaC, i + 2);
    EXPECT_EQ(port->notifies(), 1);
    host.setEntry(HOST_DFT_TRACE, trace);
    nextOperationsWork();
}

struct ReceiveCase {
    const char* name;
    const char* guard; // null: the routing's own guard ends it without a report
    void (*inject)(HostFaultTest&);
    Bytes packet;
    int notifies; // the data-less send after the packet
};

class ReceiveFault : public HostFaultTest, public ::testing::WithParamInterface<ReceiveCase> {};

const ReceiveCase kReceiveCases[] = {
    {"RqbAnalogPut", "rqbRecvAnalogS",
     [](HostFaultTest&) {
         th::Host::get().setEntry(HOST_DFT_PUT_VALUE, reinterpret_cast<void*>(&faultingPutValue));
     },
     rqbFrame(5, 0, 1, 3, analogItem(1, 0x00, 2.5f)), 1},
    // Statuses have no guard of their own: the frame's guard takes the fault, and the frame then counts as
    // not taken up, so the port traces it as unknown too.
    {"RqbStatusPut", "rqbGotPacket",
     [](HostFaultTest&) {
         th::Host::get().setEntry(HOST_DFT_PUT_VALUE, reinterpret_cast<void*>(&faultingPutValue));
     },
     rqbFrame(5, 0, 2, 3, statusItem(1, 0x01)), 1},
    {"KorvenStatusPut", nullptr,
     [](HostFaultTest&) {
         th::Host::get().setEntry(HOST_DFT_PUT_VALUE, reinterpret_cast<void*>(&faultingPutValue));
     },
     xaltStatuses(0x5), 0},
    // The values of a message share one guard; a value the host cannot take ends the packet all the same.
    {"KorvenAnalogPut", nullptr,
     [](HostFaultTest&) {
         th::Host::get().setEntry(HOST_DFT_PUT_VALUE, reinterpret_cast<void*>(&faultingPutValue));
     },
     xaltAnalogs(7, 0, {10, -20, 30}), 0},
    // Sender id 0 cannot be entered: a debug message against the device. A message that faults is dropped
    // by the message's own guard, without a report; the frame goes on.
    {"PortMessageOfAStrangeSender", nullptr,
     [](HostFaultTest&) {
         th::Host::get().setEntry(HOST_DFT_PORT_MESSAGE, reinterpret_cast<void*>(&faultingPortMessage));
     },
     rqbFrame(0, 0, 5, 0, {}), 1},
    {"Notify", nullptr, [](HostFaultTest&) { faultingSends = kNotify; },
     rqbFrame(5, 0, 2, 3, statusItem(1, 0)), 0},
};

TEST_P(ReceiveFault, EndsThatPacketAlone) {
    const ReceiveCase& c = GetParam();
    void* put = entry(HOST_DFT_PUT_VALUE);
    void* message = entry(HOST_DFT_PORT_MESSAGE);
    c.inject(*this);
    EXPECT_EQ(port->recv(c.packet), 0);
    const std::string errors = host.errors();
    if (c.guard)
        EXPECT_EQ(countReports(errors, c.guard), 1u) << errors;
    else
        EXPECT_EQ(errors.find("EXCEPTION"), std::string::npos) << errors;
    EXPECT_EQ(port->notifies(), c.notifies);
    faultingSends = 0;
    host.setEntry(HOST_DFT_PUT_VALUE, put);
    host.setEntry(HOST_DFT_PORT_MESSAGE, message);
    nextOperationsWork();
}

INSTANTIATE_TEST_SUITE_P(Packets, ReceiveFault, ::testing::ValuesIn(kReceiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFaultTest, UserDataFaultsWhileAFillRuns) {
    ASSERT_EQ(port->recv(rqbFrame(5, 0, 2, 3, cat({statusItem(1, 0x01), statusItem(2, 0x00)}))), 0);
    host.clearRecords();
    faultingSends = kUserData;
    EXPECT_EQ(port->fill(rqbPath({1})), 0);
    // One report per row handed over; every row is tried.
    EXPECT_EQ(countReports(host.errors(), "ktAppendUserData"), 2u) << host.errors();
    faultingSends = 0;
    nextOperationsWork();
}

TEST_F(HostFaultTest, AConfigurationNodeThatFaultsEndsTheAttachAlone) {
    th::Port other(kD + 1, kA, kP);
    th::Node good("TMO_QRBUS");
    rqbTree(good);
    // The host library reads the node's name through the pointer: the command's guard takes the fault.
    // (An aligned address: the host library's own checks would complain of a misaligned record first.)
    EXPECT_EQ(other.attach(reinterpret_cast<QvtNode*>(uintptr_t(0x1000))), 21006);
    EXPECT_EQ(host.errors().find("EXCEPTION"), std::string::npos) << host.errors();
    void* const kept = other.target()->slot;
    ASSERT_NE(kept, nullptr); // the port record made before the fault stays
    EXPECT_EQ(other.attach(good), 0);
    ASSERT_EQ(other.target()->slot, kept);
    EXPECT_NE(other.describeText().find("43,3,4,1;3,DERN RQ-BUS\r\n"), std::string::npos)
        << other.describeText();
    EXPECT_EQ(other.free(), 0);
    EXPECT_EQ(other.target()->slot, nullptr);
    nextOperationsWork();
}

} // namespace
} // namespace robust
