// Host routines that fault on the RQ-BUS worker's thread and inside the value table's lock.
#include "common/stop_wait.h"
#include "faulting_host.h"

#include "platform/posix/emu.h"

#include <future>

namespace robust {
namespace {

class WorkerFaultTest : public PortTest {
  public:
    using PortTest::rqb;
    using PortTest::xalt;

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
        return th::command(&rqbLink()->mainSub, 1024, kBaseA, kBaseB, c, 1, ref);
    }
    bool waitFrames(size_t count) {
        return eventually([&] { return port->frames().size() >= count; });
    }
    // A freed worker that had ended takes no 20000 ms wait and leaves no timeout message.
    void freesPromptly() {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(port->free(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, tc::kFreeWithoutStopWait);
        EXPECT_EQ(host.errors().find("timeout"), std::string::npos) << host.errors();
    }
};

// The count reports of a worker's guard, in order: "n in s" for each.
std::vector<std::string> repeatCounts(const std::string& errors, const char* guard, bool english = true) {
    const std::string pattern = std::string("RQ-BUS: EXCEPTION FILTER - ") + guard +
                                (english ? "\\(\\): repeated faults: ([0-9]+) in ([0-9]+) s, the last: "
                                         : "\\(\\): \xEF\xEE\xE2\xF2\xEE\xF0\xED\xFB\xF5 "
                                           "\xF1\xE1\xEE\xE5\xE2: ([0-9]+) \xE7\xE0 ([0-9]+) "
                                           "\xF1, \xEF\xEE\xF1\xEB\xE5\xE4\xED\xE8\xE9: ") +
                                "Exception C0000005 at [0-9A-F]{8,16} Read failure of address 00000034 \n";
    const std::regex one(pattern);
    std::vector<std::string> counts;
    for (auto it = std::sregex_iterator(errors.begin(), errors.end(), one); it != std::sregex_iterator();
         ++it)
        counts.push_back((*it)[1].str() + " in " + (*it)[2].str());
    return counts;
}

// A host routine that faults on every pass of a worker is reported the first time, then once a minute with
// the count of the faults since, on the emulated tick; the worker's passes are run here.
struct EveryPassCase {
    const char* name;
    const char* guard;
    uint32_t entry;
    void* function;
    uint32_t passMs; // how often the pass meets the faulting call
    void (*pass)(WorkerFaultTest& t);
    std::vector<std::string> counts; // the count reports of three minutes
};

class EveryPassFault : public WorkerFaultTest, public ::testing::WithParamInterface<EveryPassCase> {};

const EveryPassCase kEveryPassCases[] = {
    // The renewal at link-up faults, so the link check (every 2000 ms) tries it again.
    {"RqbSubscribe",
     "rqbThread",
     HOST_DFT_SUBSCRIBE,
     reinterpret_cast<void*>(&faultingSubscribe),
     2001,
     [](WorkerFaultTest& t) { rqbPass(t.rqb()); },
     {"30 in 60", "30 in 60", "30 in 60"}},
    {"KorvenStalePut",
     "xaltThread",
     HOST_DFT_PUT_VALUE,
     reinterpret_cast<void*>(&faultingPutValue),
     30000,
     [](WorkerFaultTest& t) { xaltPass(t.xalt()); },
     {"2 in 60", "2 in 60", "2 in 60"}},
};

TEST_P(EveryPassFault, ReportedOnceAMinuteWithItsCount) {
    const EveryPassCase& c = GetParam();
    void* original = tableEntry(c.entry);
    host.setEntry(c.entry, c.function);
    port->setLinkState(1);
    const int calls = faultCalls.load();
    int passes = 0;
    for (uint32_t elapsed = 0; elapsed <= 180000 + c.passMs / 2; elapsed += c.passMs, ++passes) {
        if (elapsed) emuAdvanceTick(c.passMs);
        c.pass(*this);
    }
    host.setEntry(c.entry, original);
    const std::string errors = host.errors();
    EXPECT_EQ(faultCalls.load() - calls, passes); // every pass met the fault, and went on
    EXPECT_EQ(countReports(errors, c.guard), 1u) << errors;
    EXPECT_EQ(repeatCounts(errors, c.guard), c.counts) << errors;
}

INSTANTIATE_TEST_SUITE_P(Workers, EveryPassFault, ::testing::ValuesIn(kEveryPassCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The count of faults left when the routine works again is reported a minute after the last report, by a
// pass without a fault; a minute without any fault ends the series, and the next fault is reported at once.
TEST_F(WorkerFaultTest, TheCountOfAnEndedSeriesIsReportedAndANewFaultAtOnce) {
    void* subscribe = tableEntry(HOST_DFT_SUBSCRIBE);
    host.setEntry(HOST_DFT_SUBSCRIBE, reinterpret_cast<void*>(&faultingSubscribe));
    port->setLinkState(1);
    RqbDevice* dev = rqb();
    auto passAfter = [dev](uint32_t ms) {
        emuAdvanceTick(ms);
        rqbPass(dev);
    };
    rqbPass(dev); // the first fault: reported
    for (int i = 0; i < 3; ++i)
        passAfter(2001); // three more: counted
    host.setEntry(HOST_DFT_SUBSCRIBE, subscribe);
    passAfter(2001); // the renewal works
    ASSERT_FALSE(host.subscriptions().empty());
    EXPECT_EQ(countReports(host.errors(), "rqbThread"), 1u) << host.errors();
    EXPECT_TRUE(repeatCounts(host.errors(), "rqbThread").empty()) << host.errors();
    passAfter(60000 - 4 * 2001 - 1); // 59999 ms after the report
    EXPECT_TRUE(repeatCounts(host.errors(), "rqbThread").empty()) << host.errors();
    qvsIF_LANG = 0;
    passAfter(1);
    qvsIF_LANG = 1;
    EXPECT_EQ(repeatCounts(host.errors(), "rqbThread", false), std::vector<std::string>{"3 in 60"})
        << host.errors();
    passAfter(60000); // a quiet minute: nothing to report, the series ends
    host.clearRecords();
    host.setEntry(HOST_DFT_SUBSCRIBE, reinterpret_cast<void*>(&faultingSubscribe));
    port->setLinkState(2); // a new link state: renewed, and the renewal faults
    passAfter(2001);
    host.setEntry(HOST_DFT_SUBSCRIBE, subscribe);
    EXPECT_EQ(countReports(host.errors(), "rqbThread"), 1u) << host.errors();
    EXPECT_TRUE(repeatCounts(host.errors(), "rqbThread").empty()) << host.errors();
}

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
    ASSERT_TRUE(eventually([&] { return plAtomicAdd32(&rqbControl()->tcStartTick, 0) == 0; }));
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
    RqbData* dev = rqbData();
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
