// Host routines that fault on the RQ-BUS worker's thread and inside the value table's lock.
#include "faulting_host.h"

#include "platform/posix/emu.h"

#include <future>

namespace robust {
namespace {

class WorkerFaultTest : public PortTest {
  protected:
    void SetUp() override {
        PortTest::SetUp();
        faultingSends = 0;
        realSend = port->target()->Send;
        port->target()->Send = &switchableSend;
        emuSetTick(500000);
        host.configureObjects(HOST_CLASS_STATUS, kBaseA, kBaseB, {1, 2});
        attachBoth();
        host.clearRecords();
    }
    void TearDown() override {
        faultingSends = 0;
        PortTest::TearDown();
    }

    // The link is polled every 2000 ms of the emulated tick; one step makes the worker's next pass ask.
    void nextLinkCheck() { emuAdvanceTick(2001); }
    bool command(uint16_t c, uint32_t ref) {
        return th::command(&rqb()->mainSub, 1024, kBaseA, kBaseB, c, 1, ref);
    }
    bool waitFrames(size_t count) {
        return eventually([&] { return port->frames().size() >= count; });
    }
    // A freed worker that had ended takes no 20000 ms wait and leaves no timeout message.
    void freesPromptly() {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(port->free(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
        EXPECT_EQ(host.errors().find("timeout"), std::string::npos) << host.errors();
    }
};

struct WorkerCase {
    const char* name;
    uint32_t entry; // function table offset, 0: the send routine
    void* function;
    unsigned sends;
};

class WorkerEndingFault : public WorkerFaultTest, public ::testing::WithParamInterface<WorkerCase> {};

// A fault on the worker's thread outside any inner guard ends the worker (its own guard reports it); the
// receive path and the commands of the host's threads go on.
const WorkerCase kEndingCases[] = {
    {"Subscribe", HOST_DFT_SUBSCRIBE, reinterpret_cast<void*>(&faultingSubscribe), 0},
    {"Enumerate", HOST_DFT_ENUM_OBJECTS, reinterpret_cast<void*>(&faultingEnum), 0},
    {"FrameSend", 0, nullptr, kFrame},
};

TEST_P(WorkerEndingFault, EndsTheWorkerAlone) {
    const WorkerCase& c = GetParam();
    void* original = c.entry ? tableEntry(c.entry) : nullptr;
    if (c.entry) host.setEntry(c.entry, c.function);
    faultingSends = c.sends;
    port->setLinkState(1);
    ASSERT_EQ(port->start(), 0);
    if (c.sends & kFrame) {
        ASSERT_TRUE(command(100, 5));
    }
    ASSERT_TRUE(eventually([&] { return countReports(host.errors(), "rqbThread") == 1; })) << host.errors();
    if (c.entry) host.setEntry(c.entry, original);
    faultingSends = 0;
    // The receive path is the host's thread: it still stores, publishes and traces.
    rqbMarkConfigured(rqb(), HOST_CLASS_STATUS);
    host.clearRecords();
    EXPECT_EQ(port->recv(rqbFrame(5, 0, 2, 3, statusItem(1, 0x01))), 0);
    ASSERT_EQ(host.values().size(), 1u);
    EXPECT_EQ(host.values()[0].value.value[0], 1);
    EXPECT_TRUE(command(100, 0)); // accepted; nobody serves it any more
    freesPromptly();
}

INSTANTIATE_TEST_SUITE_P(Calls, WorkerEndingFault, ::testing::ValuesIn(kEndingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkerFaultTest, LinkStateQueryFaultsAndTheWorkerGoesOn) {
    faultingSends = kLinkState;
    port->setLinkState(1);
    ASSERT_EQ(port->start(), 0);
    ASSERT_TRUE(eventually([&] { return countReports(host.errors(), "ktTmsReconn") >= 1; })) << host.errors();
    EXPECT_TRUE(host.subscriptions().empty()); // a failed query counts as link down
    faultingSends = 0;
    nextLinkCheck();
    ASSERT_TRUE(eventually([&] { return !host.subscriptions().empty(); }));
    EXPECT_EQ(countReports(host.errors(), "rqbThread"), 0u);
    freesPromptly();
}

TEST_F(WorkerFaultTest, ResultRecordFaultsAndTheNextCommandIsReported) {
    faultingSends = kTmsRecord;
    ASSERT_EQ(port->start(), 0);
    ASSERT_TRUE(command(100, 5));
    ASSERT_TRUE(waitFrames(1)); // select
    port->recv(rqbFrame(5, 0, 3, 7, {12, 0, 0x81}));
    ASSERT_TRUE(waitFrames(2)); // execute
    port->recv(rqbFrame(5, 1, 3, 7, {12, 0, 0x01}));
    ASSERT_TRUE(eventually([&] { return countReports(host.errors(), "iecTmsSend") == 1; })) << host.errors();
    EXPECT_TRUE(port->results().empty());
    // The report ended the lock-out as usual: the next command is taken at once and reported.
    faultingSends = 0;
    ASSERT_TRUE(eventually([&] { return plAtomicAdd32(&rqb()->tcStartTick, 0) == 0; }));
    ASSERT_TRUE(command(102, 6));
    ASSERT_TRUE(waitFrames(3));
    port->recv(rqbFrame(5, 2, 3, 7, {14, 0, 0x81}));
    ASSERT_TRUE(waitFrames(4));
    port->recv(rqbFrame(5, 3, 3, 7, {14, 0, 0x01}));
    ASSERT_TRUE(eventually([&] { return port->results().size() == 1; }));
    EXPECT_EQ(port->results()[0].cmdRef, 6u);
    EXPECT_EQ(port->results()[0].success, 1u);
    EXPECT_EQ(countReports(host.errors(), "rqbThread"), 0u);
    freesPromptly();
}

// The value table's no-memory message is the one host call made while its lock is held: when that call
// faults, the lock is released all the same.
TEST_F(WorkerFaultTest, AMessageFaultingInsideTheTableLockLeavesItFree) {
    void* message = tableEntry(HOST_DFT_PORT_MESSAGE);
    host.setEntry(HOST_DFT_PORT_MESSAGE, reinterpret_cast<void*>(&faultingPortMessage));
    emuFailAllocAfter(0);
    const int before = faultCalls.load();
    EXPECT_EQ(port->recv(rqbFrame(5, 0, 2, 3, statusItem(1, 0x01))), 0);
    emuFailAllocAfter(-1);
    EXPECT_EQ(faultCalls.load(), before + 1); // "rqbV(): no memory!" went to the port's message entry
    host.setEntry(HOST_DFT_PORT_MESSAGE, message);
    EXPECT_TRUE(host.values().empty());
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    RqbDevice* dev = rqb();
    std::thread other([dev, taken] {
        RqbValue v;
        rqbReadValue(dev, HOST_CLASS_STATUS, 1, &v); // takes tableLock
        taken->set_value();
    });
    const bool released = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    ASSERT_TRUE(released);
    other.join();
    // The page is made by the next frame that needs it.
    EXPECT_EQ(port->recv(rqbFrame(5, 1, 2, 3, statusItem(1, 0x01))), 0);
    RqbValue v{};
    ASSERT_TRUE(rqbReadValue(dev, HOST_CLASS_STATUS, 1, &v));
    EXPECT_EQ(v.value, 1u);
}

// The KORVEN-IP-T worker: a fault in the host's value entry ends that pass only; the next pass publishes.
TEST_F(WorkerFaultTest, KorvenValueEntryFaultEndsOnlyThatPass) {
    void* putValue = tableEntry(HOST_DFT_PUT_VALUE);
    host.setEntry(HOST_DFT_PUT_VALUE, reinterpret_cast<void*>(&faultingPutValue));
    const int before = faultCalls.load();
    ASSERT_EQ(emuEndWait(xalt()->hStop, PL_WAIT_TIMEOUT), 1);
    ASSERT_TRUE(eventually([&] { return countReports(host.errors(), "xaltThread") == 1; })) << host.errors();
    EXPECT_EQ(faultCalls.load(), before + 1);
    host.setEntry(HOST_DFT_PUT_VALUE, putValue);
    host.clearRecords();
    ASSERT_EQ(emuEndWait(xalt()->hStop, PL_WAIT_TIMEOUT), 1);
    // The configured analogs have never had a value: they are published as not valid.
    ASSERT_TRUE(eventually([&] { return !host.values().empty(); }));
    EXPECT_EQ(countReports(host.errors(), "xaltThread"), 0u);
    freesPromptly();
}

// A wait on the stop event that fails ends the worker with a message on the device, not silently.
TEST_F(WorkerFaultTest, KorvenWorkerEndsWithAMessageWhenItsWaitFails) {
    const std::string english = "KORVEN-IP-T worker thread ended: cannot wait for its stop event (6)!\n";
    const std::string russian = "\xCF\xEE\xF2\xEE\xEA \xE4\xEB\xFF \xF0\xE0\xE1\xEE\xF2\xFB \xF1 "
                                "KORVEN-IP-T \xE7\xE0\xE2\xE5\xF0\xF8\xB8\xED: \xEE\xF8\xE8\xE1\xEA\xE0 "
                                "\xEE\xE6\xE8\xE4\xE0\xED\xE8\xFF \xF1\xEE\xE1\xFB\xF2\xE8\xFF "
                                "\xEE\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE8 (6)!\n";
    for (const bool inEnglish : {true, false}) {
        SCOPED_TRACE(inEnglish ? "English" : "Russian");
        if (!xalt()) attachBoth();
        qvsIF_LANG = inEnglish ? 1 : 0;
        host.clearRecords();
        ASSERT_EQ(emuEndWait(xalt()->hStop, PL_WAIT_FAILED), 1);
        const th::Path where = th::pathOf(xalt()->addr.w);
        ASSERT_TRUE(eventually([&] { return !host.portMessages().empty(); }));
        const th::PortMessageRec m = host.portMessages()[0];
        EXPECT_EQ(m.level, 0);
        EXPECT_EQ(m.addr, where);
        EXPECT_EQ(m.text, (inEnglish ? "KORVEN-T: " : "\xCA\xCE\xD0\xC2\xC5\xCD-\xD2: ") +
                              (inEnglish ? english : russian));
        qvsIF_LANG = 1;
        freesPromptly();
        port = std::make_unique<th::Port>(kD, kA, kP);
    }
}

} // namespace
} // namespace robust
