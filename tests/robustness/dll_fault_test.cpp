// The host's routines faulting in turn on rqbdrv.dll, loaded as a host loads it: only TMInit and TMRecv,
// the RQ-BUS worker on its own thread and real time. Each gives the report the linked table shows
// (host_fault_test.cpp), and the port goes on.
#include "common/fault_reports.h"
#include "common/faulting_entries.h"
#include "common/host_view.h"
#include "common/item_faults.h"
#include "common/rqbus_frames.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using tc::countReports;
using tc::eventually;
using th::Bytes;

constexpr uint32_t kD = 0x2B;
constexpr int32_t kA = 3, kP = 4;
constexpr const char* kPassword = "dll-key";
constexpr int kWaitMs = 10000; // the worker checks the link every 2000 ms

using tf::faultingEnum;
using tf::faultingPortMessage;
using tf::faultingPutValue;
using tf::faultingSends;
using tf::faultingSubscribe;
using tf::faultingTrace;
using tf::realSend;
using tf::switchableSend;
using enum tf::SendKind;

Bytes rqbFrame(uint8_t n, uint8_t type, const Bytes& payload) {
    return tf::frame(5, n, type, 3, payload, kPassword);
}

class DllFaultTest : public ::testing::Test {
  public:
    th::Host& host = th::Host::get();
    std::unique_ptr<th::Port> port;
    th::Node rqbNode{"TMO_QRBUS"};
    th::Node xaltNode{"TMO_XALT"};
    RqbSubscriber* control = nullptr;    // control 12's receiver record, from the first renewal
    std::vector<uint16_t> objects{1, 2}; // configured under 3:7 for both classes
    uint32_t broken = 0;                 // the table entry breakHost() replaced
    void* original = nullptr;            // and what it held

    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(th::loadDriver("rqbdrv.dll", &error)) << error;
    }
    void SetUp() override {
        host.reset();
        ASSERT_EQ(host.start(), 0);
        host.configureObjects(HOST_CLASS_STATUS, 3, 7, objects);
        host.configureObjects(HOST_CLASS_ANALOG, 3, 7, objects);
        rqbNode.prop("qrbBaseTma", "3:7").prop("qrbPassw", kPassword).prop("rqbTcorCorrTime", "-");
        rqbNode.child("TMO_QRB_CTRLS")
            .child("TMO_QRB_CTRL")
            .prop("qrbCtlNum", "12")
            .prop("qrbCtlTma", "3:7:100");
        xaltNode.prop("xaltCorrTime", "-");
        xaltNode.child("xaltStatus").prop("xaltStatusIdx", "0").prop("xaltStatusTma", "1:3:1");
        xaltNode.child("xaltAnalog")
            .prop("xaltAnalogBlk", "7")
            .prop("xaltAnalogIdx", "0")
            .prop("xaltAnalogTma", "1:2:1");
        faultingSends = 0;
        port = std::make_unique<th::Port>(kD, kA, kP);
        realSend = port->target()->Send;
        port->target()->Send = &switchableSend; // the driver copies it at attach
        ASSERT_EQ(port->attach(xaltNode), 0);
        ASSERT_EQ(port->attach(rqbNode), 0);
        // The worker's first renewal marks the configured objects, so that frames of them are published.
        port->setLinkState(1);
        ASSERT_EQ(port->start(), 0);
        // The renewal subscribes the statuses and the controls in calls of their own: wait for the controls'.
        ASSERT_TRUE(eventually([&] { return (control = controlRecord()) != nullptr; }, kWaitMs));
        host.clearRecords();
        port->clearSends();
    }
    void TearDown() override {
        heal();
        if (port) port->free();
        port.reset();
    }
    void recv(const Bytes& packet) { EXPECT_EQ(port->recv(packet), 0); }
    // The host's table entry at offset (0: none) and the sends of the kinds given fault until heal().
    void breakHost(uint32_t offset, void* function, unsigned sends) {
        if (offset) {
            std::memcpy(&original, static_cast<uint8_t*>(host.table()) + hostDftEntryPos(offset),
                        sizeof original);
            host.setEntry(offset, function);
            broken = offset;
        }
        faultingSends = sends;
    }
    void heal() {
        faultingSends = 0;
        if (broken) host.setEntry(broken, original);
        broken = 0;
    }
    // The receiver record of control 12, as the host has it from the subscription.
    RqbSubscriber* controlRecord() {
        for (const th::SubscribeRec& s : host.subscriptions())
            for (const SubscriptionEntry& e : s.entries)
                if (e.mode == 2 && e.c == 100) return e.subscriber;
        return nullptr;
    }
};

struct DllCase {
    const char* name;
    const char* entry;
    const char* operation;
    uint32_t offset; // function table entry that faults, 0: none
    void* function;
    unsigned sends;
    void (*run)(DllFaultTest& t);
    const char* guard;
    int level;      // 0 error log, 2 debug log
    size_t reports; // 0: one or more (one per row of a fill)
};

// The worker's next link check finds a new state and renews the subscriptions.
void renewal(DllFaultTest& t) {
    t.port->setLinkState(2);
}
// An operator's command for control 12, served by the worker's next pass.
void command(DllFaultTest& t) {
    ASSERT_NE(t.control, nullptr);
    ASSERT_TRUE(th::command(t.control, 1024, 3, 7, 100, 1, 5));
}

const DllCase kCases[] = {
    {"TraceOfAFrame", "dftTrace", "RQ-BUS STATUSes frame", HOST_DFT_TRACE,
     reinterpret_cast<void*>(&faultingTrace), 0,
     [](DllFaultTest& t) {
         t.recv(rqbFrame(0, 2, {1, 0, 0x01}));
     },
     "ktTrace", 0, 2},
    {"RqbAnalogPut", "dftPutValue", "RQ-BUS ANALOGs frame", HOST_DFT_PUT_VALUE,
     reinterpret_cast<void*>(&faultingPutValue), 0,
     [](DllFaultTest& t) {
         t.recv(rqbFrame(0, 1, {1, 0, 0x00, 0, 0, 0x20, 0x40}));
     },
     "rqbRecvAnalogS", 0, 1},
    {"RqbStatusPut", "dftPutValue", "RQ-BUS STATUSes frame", HOST_DFT_PUT_VALUE,
     reinterpret_cast<void*>(&faultingPutValue), 0,
     [](DllFaultTest& t) {
         t.recv(rqbFrame(0, 2, {1, 0, 0x01}));
     },
     "rqbGotPacket", 0, 1},
    {"KorvenStatusPut", "dftPutValue", "KORVEN-IP-T statuses message", HOST_DFT_PUT_VALUE,
     reinterpret_cast<void*>(&faultingPutValue), 0,
     [](DllFaultTest& t) {
         t.recv(Bytes{0x44, 0x20, 0x00, 0x00, 0x08, 0x01, 0, 0, 0});
     },
     "xaltGotPacket", 0, 1},
    {"KorvenAnalogPut", "dftPutValue", "KORVEN-IP-T analogs message", HOST_DFT_PUT_VALUE,
     reinterpret_cast<void*>(&faultingPutValue), 0,
     [](DllFaultTest& t) {
         t.recv(Bytes{'H', 0, 7, 0x80, 2, 10, 0});
     },
     "xaltGotPacket", 0, 1},
    {"Subscribe", "dftSubscribe", "RQ-BUS worker pass: renewal at a new link state", HOST_DFT_SUBSCRIBE,
     reinterpret_cast<void*>(&faultingSubscribe), 0, &renewal, "rqbThread", 0, 1},
    {"Enumerate", "dftEnumObjects", "RQ-BUS worker pass: renewal at a new link state", HOST_DFT_ENUM_OBJECTS,
     reinterpret_cast<void*>(&faultingEnum), 0, &renewal, "rqbThread", 0, 1},
    {"PortMessage", "dftPortMessage", "a message on a node (RQ-BUS frame of sender 0)", HOST_DFT_PORT_MESSAGE,
     reinterpret_cast<void*>(&faultingPortMessage), 0,
     [](DllFaultTest& t) { t.recv(tf::frame(0, 0, 5, 0, {}, kPassword)); }, "ktPortMessage", 2, 1},
    {"FrameSend", "Send (frame)", "RQ-BUS worker pass: a command's select", 0, nullptr, kFrame, &command,
     "rqbThread", 0, 1},
    {"Notify", "Send (notification)", "any packet", 0, nullptr, kNotify,
     [](DllFaultTest& t) {
         t.recv(rqbFrame(0, 2, {1, 0, 0x00}));
     },
     "ktNotify", 0, 1},
    // The faulted select fails the command: its result is the record that faults.
    {"ResultRecord", "Send (TMS record)", "RQ-BUS worker pass: a command's result", 0, nullptr,
     kFrame | kTmsRecord, &command, "iecTmsSend", 0, 1},
    {"LinkState", "Send (link state)", "RQ-BUS worker pass: link check", 0, nullptr, kLinkState,
     [](DllFaultTest&) {}, "ktTmsReconn", 0, 1},
    {"UserData", "Send (user data)", "tree fill of the RQ-BUS statuses", 0, nullptr, kUserData,
     [](DllFaultTest& t) {
         EXPECT_EQ(t.port->fill({int32_t(kD), kA, kP, 1, 1}), 0);
     },
     "ktAppendUserData", 0, 0},
};

class DllEntryFault : public DllFaultTest, public ::testing::WithParamInterface<DllCase> {};

TEST_P(DllEntryFault, ReportedAndThePortGoesOn) {
    const DllCase& c = GetParam();
    breakHost(c.offset, c.function, c.sends);
    c.run(*this);
    const auto logOf = [&] { return c.level == 0 ? host.errors() : host.debugs(); };
    EXPECT_TRUE(
        eventually([&] { return countReports(logOf(), c.guard) >= std::max<size_t>(c.reports, 1); }, kWaitMs))
        << logOf();
    heal();
    std::printf("rqbdrv.dll fault table: %-20s | %-50s | %s\n", c.entry, c.operation,
                tc::reportsSeen(host.errors(), host.debugs()).c_str());
    if (c.reports) {
        EXPECT_EQ(countReports(logOf(), c.guard), c.reports) << logOf();
    }
    // The port goes on: a status frame is published.
    host.clearRecords();
    recv(rqbFrame(50, 2, {2, 0, 0x01}));
    EXPECT_FALSE(host.values().empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, DllEntryFault, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After a fault on the worker's thread the DLL's worker goes on: the renewal is made once the routine works
// again, a command runs to its result, and a command whose frame faulted gets its result, as failed.
struct WorkerCase {
    const char* name;
    uint32_t offset;
    void* function;
    unsigned sends;
    void (*inject)(DllFaultTest& t);
};

const WorkerCase kWorkerCases[] = {
    {"Subscribe", HOST_DFT_SUBSCRIBE, reinterpret_cast<void*>(&faultingSubscribe), 0, &renewal},
    {"Enumerate", HOST_DFT_ENUM_OBJECTS, reinterpret_cast<void*>(&faultingEnum), 0, &renewal},
    {"FrameSend", 0, nullptr, kFrame, &command},
};

class DllWorkerFault : public DllFaultTest, public ::testing::WithParamInterface<WorkerCase> {
  protected:
    bool resultOf(uint32_t ref, uint32_t success) {
        return eventually(
            [&] {
                for (const ResultRecord& r : port->results())
                    if (r.cmdRef == ref) return r.success == success;
                return false;
            },
            kWaitMs);
    }
};

TEST_P(DllWorkerFault, TelecontrolGoesOn) {
    const WorkerCase& c = GetParam();
    breakHost(c.offset, c.function, c.sends);
    c.inject(*this);
    ASSERT_TRUE(eventually([&] { return countReports(host.errors(), "rqbThread") == 1; }, kWaitMs))
        << host.errors();
    heal();
    const bool told = !c.sends || resultOf(5, 0);
    const bool renewed = c.sends || eventually([&] { return !host.subscriptions().empty(); }, kWaitMs);
    const size_t sent = port->frames().size();
    ASSERT_TRUE(th::command(control, 1024, 3, 7, 100, 1, 6));
    bool served = eventually([&] { return port->frames().size() >= sent + 1; }, kWaitMs);
    if (served) {
        port->recv(tf::frame(5, 0, 3, 7, {12, 0, 0x81}, kPassword));
        served = eventually([&] { return port->frames().size() >= sent + 2; }, kWaitMs);
    }
    if (served) {
        port->recv(tf::frame(5, 1, 3, 7, {12, 0, 0x01}, kPassword));
        served = resultOf(6, 1);
    }
    std::printf(
        "rqbdrv.dll worker fault in %s: telecontrol %s, resubscription %s, the faulted command's result %s\n",
        c.name, served ? "served" : "lost",
        c.sends   ? "-"
        : renewed ? "renewed"
                  : "none",
        c.sends ? (told ? "reported as failed" : "lost") : "-");
    EXPECT_TRUE(told);
    EXPECT_TRUE(renewed);
    EXPECT_TRUE(served);
    EXPECT_EQ(countReports(host.errors(), "rqbThread"), 1u) << host.errors();
}

INSTANTIATE_TEST_SUITE_P(Calls, DllWorkerFault, ::testing::ValuesIn(kWorkerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The items of a frame whose host routine faults at one of them (host_fault_test.cpp's ItemFault), on the
// DLL: which items are stored, published and traced, and the same frame again once the host is mended.
class DllItemFault : public DllFaultTest, public ::testing::WithParamInterface<tif::Case> {
  public:
    DllItemFault() { objects = tif::allNumbers(); }
};

TEST_P(DllItemFault, EndsTheFrameAtThatItem) {
    const tif::Case& c = GetParam();
    const tif::Outcome want = tif::expected(c);
    {
        tif::Breaker breaker(host, c);
        recv(rqbFrame(0, c.analogs ? 1 : 2, tif::payload(c.analogs)));
    }
    tif::expectOutcome(host, c, want, tif::rowTimes(*port, {int32_t(kD), kA, kP, 1, c.analogs ? 2 : 1}));
    host.clearRecords();
    recv(rqbFrame(1, c.analogs ? 1 : 2, tif::payload(c.analogs)));
    tif::expectWhole(host, c);
}

INSTANTIATE_TEST_SUITE_P(Places, DllItemFault, ::testing::ValuesIn(tif::kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
