// Host routines that fault while the driver calls them (function table entries, the port's send
// routine, the configuration tree): the named guard reports, the operation ends alone, and the next
// operation works.
#include "common/item_faults.h"
#include "faulting_host.h"

#ifndef _WIN32
#include "platform/posix/emu.h"
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdio>
#include <future>

namespace robust {
namespace {

class HostFaultTest : public PortTest {
  public:
    // For the cases' operations.
    using PortTest::host;
    using PortTest::port;
    using PortTest::rqb;
    using PortTest::rqbControl;
    using PortTest::rqbLink;
    using PortTest::rqbPath;
    using PortTest::xalt;

    void SetUp() override {
        PortTest::SetUp();
        faultingSends = 0;
        realSend = port->target()->Send;
        port->target()->Send = &switchableSend; // the PortBase copies it at creation
        host.configureObjects(HOST_CLASS_STATUS, kBaseA, kBaseB, {1, 2});
        host.configureObjects(HOST_CLASS_ANALOG, kBaseA, kBaseB, {1, 2});
        attachBoth();
        rqbMarkConfigured(rqbData(), HOST_CLASS_STATUS); // as at a link-up, without the worker
        rqbMarkConfigured(rqbData(), HOST_CLASS_ANALOG);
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
// trace of a STATUSes frame runs in the frame's guard (of several items, in the handler's guard, which
// takes it as the frame's would), an ANALOGs frame's in the items' own guard: each is reported as a trace.
TEST_F(HostFaultTest, TraceFaultsWhileAFrameIsReceived) {
    const struct {
        const char* what;
        th::Bytes frame;
        size_t values; // objects 1, 2, ... published
    } cases[] = {
        {"STATUSes", rqbFrame(5, 0, 2, 3, statusItem(1, 0x01)), 1},
        {"STATUSes of two items", rqbFrame(5, 0, 2, 3, cat({statusItem(1, 0x01), statusItem(2, 0x00)})), 2},
        {"ANALOGs", rqbFrame(5, 0, 1, 3, analogItem(1, 0x00, 2.5f)), 1},
        {"ANALOGs of two items",
         rqbFrame(5, 0, 1, 3, cat({analogItem(1, 0x00, 2.5f), analogItem(2, 0, 1.f)})), 2},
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
        ASSERT_EQ(host.values().size(), c.values);
        for (size_t i = 0; i < c.values; ++i)
            EXPECT_EQ(host.values()[i].value.tmaC, i + 1);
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

// Every host routine the driver calls, each faulting in turn in the operation that calls it: the report it
// gives (guard name and the log it goes to), and the operation ends alone. The worker passes are run here,
// on the test's thread: the devices' workers are not started.
struct EntryCase {
    const char* name;
    const char* entry;     // the host routine, as the table below shows it
    const char* operation; // what calls it
    uint32_t offset;       // function table entry that faults, 0: none
    void* function;
    unsigned sends;                // the send routine's calls that fault
    void (*run)(HostFaultTest& t); // the operation
    const char* guard;             // null: none reports (the guard is silent by design)
    int level;                     // 0: the error log, 2: the debug log
    size_t reports;                // how many times
    int notifies;                  // the data-less sends after a packet, -1: no packet
};

void recvPacket(HostFaultTest& t, const Bytes& packet) {
    EXPECT_EQ(t.port->recv(packet), 0);
}

// A worker pass that finds the link up renews the subscriptions.
void passAtLinkUp(HostFaultTest& t) {
    t.port->setLinkState(1);
    rqbPass(t.rqb());
}

const EntryCase kEntryCases[] = {
    {"TraceOfAFrame", "dftTrace", "RQ-BUS STATUSes frame: the frame's and the item's trace", HOST_DFT_TRACE,
     reinterpret_cast<void*>(&faultingTrace), 0,
     [](HostFaultTest& t) { recvPacket(t, rqbFrame(5, 0, 2, 3, statusItem(1, 0x01))); }, "ktTrace", 0, 2, 1},
    {"RqbAnalogPut", "dftPutValue", "RQ-BUS ANALOGs frame", HOST_DFT_PUT_VALUE,
     reinterpret_cast<void*>(&faultingPutValue), 0,
     [](HostFaultTest& t) { recvPacket(t, rqbFrame(5, 0, 1, 3, analogItem(1, 0x00, 2.5f))); },
     "rqbRecvAnalogS", 0, 1, 1},
    // Statuses have no guard of their own: the frame's guard takes the fault, and the frame then counts as
    // not taken up, so the port traces it as unknown too.
    {"RqbStatusPut", "dftPutValue", "RQ-BUS STATUSes frame", HOST_DFT_PUT_VALUE,
     reinterpret_cast<void*>(&faultingPutValue), 0,
     [](HostFaultTest& t) { recvPacket(t, rqbFrame(5, 0, 2, 3, statusItem(1, 0x01))); }, "rqbGotPacket", 0, 1,
     1},
    {"KorvenStatusPut", "dftPutValue", "KORVEN-IP-T statuses message", HOST_DFT_PUT_VALUE,
     reinterpret_cast<void*>(&faultingPutValue), 0,
     [](HostFaultTest& t) { recvPacket(t, xaltStatuses(0x5)); }, "xaltGotPacket", 0, 1, 0},
    // The values of a message share one guard; a value the host cannot take ends the packet all the same.
    {"KorvenAnalogPut", "dftPutValue", "KORVEN-IP-T analogs message", HOST_DFT_PUT_VALUE,
     reinterpret_cast<void*>(&faultingPutValue), 0,
     [](HostFaultTest& t) {
         recvPacket(t, xaltAnalogs(7, 0, {10, -20, 30}));
     },
     "xaltGotPacket", 0, 1, 0},
    {"KorvenStalePut", "dftPutValue", "KORVEN-IP-T worker pass: stale analogs", HOST_DFT_PUT_VALUE,
     reinterpret_cast<void*>(&faultingPutValue), 0, [](HostFaultTest& t) { xaltPass(t.xalt()); },
     "xaltThread", 0, 1, -1},
    {"Subscribe", "dftSubscribe", "RQ-BUS worker pass: renewal at link-up", HOST_DFT_SUBSCRIBE,
     reinterpret_cast<void*>(&faultingSubscribe), 0, &passAtLinkUp, "rqbThread", 0, 1, -1},
    {"Enumerate", "dftEnumObjects", "RQ-BUS worker pass: renewal at link-up", HOST_DFT_ENUM_OBJECTS,
     reinterpret_cast<void*>(&faultingEnum), 0, &passAtLinkUp, "rqbThread", 0, 1, -1},
    // Sender id 0 cannot be entered: a debug message against the device. The message still reaches the
    // debug log; the fault goes there too, never to the entry that faulted.
    {"PortMessage", "dftPortMessage", "a message on a node (RQ-BUS frame of sender 0)", HOST_DFT_PORT_MESSAGE,
     reinterpret_cast<void*>(&faultingPortMessage), 0,
     [](HostFaultTest& t) { recvPacket(t, rqbFrame(0, 0, 5, 0, {})); }, "ktPortMessage", 2, 1, 1},
    {"FrameSend", "Send (frame)", "RQ-BUS worker pass: a command's select", 0, nullptr, kFrame,
     [](HostFaultTest& t) {
         ASSERT_TRUE(th::command(&t.rqbLink()->mainSub, 1024, kBaseA, kBaseB, 100, 1, 5));
         rqbPass(t.rqb());
     },
     "rqbThread", 0, 1, -1},
    {"Notify", "Send (notification)", "any packet", 0, nullptr, kNotify,
     [](HostFaultTest& t) { recvPacket(t, rqbFrame(5, 0, 2, 3, statusItem(1, 0))); }, "ktNotify", 0, 1, 0},
    {"ResultRecord", "Send (TMS record)", "RQ-BUS worker: a command's result", 0, nullptr, kTmsRecord,
     [](HostFaultTest& t) { rqbReportResult(t.rqbControl(), 5, RQB_RESULT_CARRIED_OUT); }, "iecTmsSend", 0, 1,
     -1},
    {"LinkState", "Send (link state)", "RQ-BUS worker pass: link check", 0, nullptr, kLinkState,
     [](HostFaultTest& t) { rqbPass(t.rqb()); }, "ktTmsReconn", 0, 1, -1},
    // One report per row handed over; every row is tried.
    {"UserData", "Send (user data)", "tree fill of the RQ-BUS statuses", 0, nullptr, kUserData,
     [](HostFaultTest& t) {
         faultingSends = 0;
         recvPacket(t, rqbFrame(5, 0, 2, 3, cat({statusItem(1, 0x01), statusItem(2, 0x00)})));
         t.host.clearRecords();
         faultingSends = kUserData;
         EXPECT_EQ(t.port->fill(t.rqbPath({1})), 0);
     },
     "ktAppendUserData", 0, 2, -1},
};

class EntryFault : public HostFaultTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryFault, ReportedAndEndsThatOperationAlone) {
    const EntryCase& c = GetParam();
    void* original = c.offset ? entry(c.offset) : nullptr;
    if (c.offset) host.setEntry(c.offset, c.function);
    faultingSends = c.sends;
    const int calls = faultCalls.load();
    c.run(*this);
    EXPECT_GE(faultCalls.load(), calls + 1); // the routine was called, and faulted
    const std::string errors = host.errors();
    const std::string debugs = host.debugs();
    const std::string& log = c.level == 0 ? errors : debugs;
    if (c.guard) {
        EXPECT_EQ(countReports(log, c.guard), c.reports) << log;
        // Nowhere else: not in the other log, nor as a message on a node.
        EXPECT_EQ((c.level == 0 ? debugs : errors).find("EXCEPTION"), std::string::npos);
    } else {
        EXPECT_EQ((errors + debugs).find("EXCEPTION"), std::string::npos) << errors << debugs;
    }
    for (const th::PortMessageRec& m : host.portMessages())
        EXPECT_EQ(m.text.find("EXCEPTION"), std::string::npos) << m.text;
    if (c.notifies >= 0) {
        EXPECT_EQ(port->notifies(), c.notifies);
    }
    std::printf("fault table: %-20s | %-56s | %s\n", c.entry, c.operation,
                reportsSeen(errors, debugs).c_str());
    faultingSends = 0;
    if (c.offset) host.setEntry(c.offset, original);
    nextOperationsWork();
}

INSTANTIATE_TEST_SUITE_P(Entries, EntryFault, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A host routine that faults at one item of a multi-item frame, in each place an item calls the host: the
// items before it are stored, published and traced, that item goes as far as it got, none after it is
// stored; the fault is reported once, and the next frame is handled.
class ItemFault : public HostFaultTest, public ::testing::WithParamInterface<tif::Case> {
  public:
    void SetUp() override {
        HostFaultTest::SetUp();
        host.configureObjects(HOST_CLASS_STATUS, kBaseA, kBaseB, tif::allNumbers());
        host.configureObjects(HOST_CLASS_ANALOG, kBaseA, kBaseB, tif::allNumbers());
        rqbMarkConfigured(rqbData(), HOST_CLASS_STATUS);
        rqbMarkConfigured(rqbData(), HOST_CLASS_ANALOG);
        host.clearRecords();
    }
};

TEST_P(ItemFault, EndsTheFrameAtThatItem) {
    const tif::Case& c = GetParam();
    const tif::Outcome want = tif::expected(c); // before any routine is armed: it asks sprint_uxtime
    if (c.where == tif::kTrace) {
        ASSERT_EQ(tif::lines(c.analogs).front().last, c.at);
    }
    const int calls = faultCalls.load();
    {
        tif::Breaker broken(host, c);
        port->recv(rqbFrame(5, 0, c.analogs ? 1 : 2, 3, tif::payload(c.analogs)));
    }
    if (c.where == tif::kValueEntry || c.where == tif::kTrace) {
        EXPECT_EQ(faultCalls.load(), calls + 1);
    }
    tif::expectOutcome(host, c, want, tif::rowTimes(*port, rqbPath({c.analogs ? 2 : 1})));

    // The same frame again, the host mended.
    host.clearRecords();
    port->recv(rqbFrame(5, 1, c.analogs ? 1 : 2, 3, tif::payload(c.analogs)));
    tif::expectWhole(host, c);
    nextOperationsWork();
}

INSTANTIATE_TEST_SUITE_P(Places, ItemFault, ::testing::ValuesIn(tif::kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The message whose entry faulted still reaches the log of its level, once.
TEST_F(HostFaultTest, AMessageWhoseEntryFaultsReachesItsLog) {
    void* message = entry(HOST_DFT_PORT_MESSAGE);
    host.setEntry(HOST_DFT_PORT_MESSAGE, reinterpret_cast<void*>(&faultingPortMessage));
    EXPECT_EQ(port->recv(rqbFrame(0, 0, 5, 0, {})), 0);
    host.setEntry(HOST_DFT_PORT_MESSAGE, message);
    const std::string debugs = host.debugs();
    EXPECT_EQ(debugs.find("DERN RQ-BUS: Too many RQ_BUS devices!\n"), 0u) << debugs;
    EXPECT_EQ(countReports(debugs, "ktPortMessage"), 1u) << debugs;
    EXPECT_TRUE(host.portMessages().empty());
}

// The host library's logs: one that faults while it takes a message is told in another, the debug log, or
// the error log when the debug log is the one. (The reference library records a text before it hands it to
// its hook, which faults here.)
TEST_F(HostFaultTest, ALogThatFaultsIsToldInAnother) {
    const struct {
        const char* sink;
        int level;
        int (*say)(const DevAddr*, const char*, ...);
        int toldAt;
    } cases[] = {{"e_printf", QVS_SINK_ERROR, &ktErrorf, QVS_SINK_DEBUG},
                 {"m_printf", QVS_SINK_INFO, &ktMessagef, QVS_SINK_DEBUG},
                 {"d_printf", QVS_SINK_DEBUG, &ktDebugf, QVS_SINK_ERROR}};
    static int faultingLevel;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sink);
        host.clearRecords();
        faultingLevel = c.level;
        qvsRefSetSink(
            [](int level, const char*, void*) {
                if (level == faultingLevel) fault();
            },
            nullptr);
        c.say(nullptr, "Said.\n");
        qvsRefSetSink(nullptr, nullptr);
        const std::string at[] = {host.errors(), host.infos(), host.debugs()};
        EXPECT_EQ(at[c.level].find("RQ-BUS: Said.\n"), 0u) << at[c.level];
        EXPECT_EQ(countReports(at[c.toldAt], c.sink), 1u) << at[c.toldAt];
        std::printf(
            "fault table: %-20s | %-56s | %s\n", c.sink, "a message of its level, without a node",
            (std::string(c.sink) + (c.toldAt == QVS_SINK_ERROR ? " (error log)" : " (debug log)") + " x1")
                .c_str());
    }
    // Both logs faulting: the message and the report are dropped, and nothing goes round. (The reference
    // library's copy of the report's text, longer than a string holds in place, is left behind by the fault.)
    qvsRefSetSink([](int, const char*, void*) { fault(); }, nullptr);
    const int calls = faultCalls.load();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    ktErrorf(nullptr, "Said.\n");
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    qvsRefSetSink(nullptr, nullptr);
    EXPECT_EQ(faultCalls.load(), calls + 2);
    nextOperationsWork();
}

// A host routine that faults on the RQ-BUS worker's thread ends that pass alone. Once it works again the
// subscriptions are renewed at the next link check and telecontrol is served; a command whose frame
// faulted in the send routine is not lost: its result reaches the host, as not carried out.
struct WorkerCase {
    const char* name;
    uint32_t offset; // function table entry that faults, 0: none
    void* function;
    unsigned sends; // the send routine's calls that fault
};

const WorkerCase kWorkerCases[] = {
    {"Subscribe", HOST_DFT_SUBSCRIBE, reinterpret_cast<void*>(&faultingSubscribe), 0},
    {"Enumerate", HOST_DFT_ENUM_OBJECTS, reinterpret_cast<void*>(&faultingEnum), 0},
    {"FrameSend", 0, nullptr, kFrame},
};

class WorkerFault : public HostFaultTest, public ::testing::WithParamInterface<WorkerCase> {
  protected:
    bool command(uint16_t c, uint32_t ref) {
        return th::command(&rqbLink()->mainSub, 1024, kBaseA, kBaseB, c, 1, ref);
    }
    bool resultOf(uint32_t ref, uint32_t success) {
        return eventually(
            [&] {
                for (const ResultRecord& r : port->results())
                    if (r.cmdRef == ref) return r.success == success;
                return false;
            },
            kWaitMs);
    }
    // The worker checks the link every 2000 ms of the tick: real time under Wine, moved here on POSIX.
    static constexpr int kWaitMs = 10000;
};

TEST_P(WorkerFault, EndsThatPassAlone) {
    const WorkerCase& c = GetParam();
    void* original = c.offset ? entry(c.offset) : nullptr;
    if (c.offset) host.setEntry(c.offset, c.function);
    faultingSends = c.sends;
    port->setLinkState(1);
    if (c.sends) {
        ASSERT_TRUE(command(100, 5));
    }
    ASSERT_EQ(port->start(), 0);
    ASSERT_TRUE(eventually([&] { return countReports(host.errors(), "rqbThread") == 1; }, kWaitMs))
        << host.errors();
    if (c.offset) host.setEntry(c.offset, original);
    faultingSends = 0;
    const bool told = !c.sends || resultOf(5, 0);
#ifndef _WIN32
    emuAdvanceTick(2001);
#endif
    const bool resubscribed = eventually([&] { return !host.subscriptions().empty(); }, kWaitMs);
    // Control 14 (3:7:102) runs to its result: select, confirmation, execute, confirmation.
    const size_t sent = port->frames().size();
    ASSERT_TRUE(command(102, 6));
    bool served = eventually([&] { return port->frames().size() >= sent + 1; }, kWaitMs);
    if (served) {
        port->recv(rqbFrame(5, 0, 3, 7, {14, 0, 0x81}));
        served = eventually([&] { return port->frames().size() >= sent + 2; }, kWaitMs);
    }
    if (served) {
        port->recv(rqbFrame(5, 1, 3, 7, {14, 0, 0x01}));
        served = resultOf(6, 1);
    }
    std::printf("worker fault in %s: telecontrol %s, resubscription %s, the faulted command's result %s\n",
                c.name, served ? "served" : "lost", resubscribed ? "renewed" : "none",
                c.sends ? (told ? "reported as failed" : "lost") : "-");
    EXPECT_TRUE(told);
    EXPECT_TRUE(resubscribed);
    EXPECT_TRUE(served);
    EXPECT_EQ(countReports(host.errors(), "rqbThread"), 1u) << host.errors();
}

INSTANTIATE_TEST_SUITE_P(Calls, WorkerFault, ::testing::ValuesIn(kWorkerCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
