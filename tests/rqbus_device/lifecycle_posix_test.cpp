// Failures while an RQ-BUS device is created or fills its tables, on the emulated machine.
#include "rqb_fixture.h"

#include "platform/posix/emu.h"

namespace rqbt {
namespace {

// Runs device creation and table filling while one emulated resource at a time is made to fail: an
// allocation, the stop event, the worker thread or the wait for its end. A test first calls
// prepareBase, so that the armed failure hits the device and not its port base, and live holds the
// allocation count to return to. It then attaches or feeds the port and checks the message, the
// described device and that count. The armed failures are global to the emulation, so the
// allocation tests disarm them right after the call under test.
class LifecycleFailTest : public RqbTest {
  protected:
    // A PortBase without devices, so that the next allocation is the device's own.
    void prepareBase() {
        th::Node other("TMO_NONE");
        ASSERT_EQ(port->attach(other), 0);
        // The port base stays in the slot with no device in it; live is counted after this point,
        // so a failed attach must give back all it took but not the base.
        ASSERT_NE(port->target()->slot, nullptr);
        host.clearRecords();
        live = emuLiveAllocations();
    }
    long live = 0;

    std::vector<Bytes> rowsOf(const Path& request) {
        port->clearSends();
        EXPECT_EQ(port->fill(request), 0);
        return port->userData();
    }
    // rfind with position 0 tests for a prefix, so the lines that follow the device's own do not
    // matter. The leading 10,1,2,1 is devPath().
    bool hasDevice() { return port->describeText().rfind("10,1,2,1;3,DERN RQ-BUS\r\n", 0) == 0; }
};

TEST_F(LifecycleFailTest, NoMemoryForTheDevice) {
    prepareBase();
    emuFailAllocAfter(0);
    // Attach still returns 0 when the device cannot be made; only the empty description and the
    // host's error text tell.
    EXPECT_EQ(port->attach(*node), 0);
    emuFailAllocAfter(-1);
    EXPECT_EQ(port->describeText(), "");
    EXPECT_EQ(host.errors(), "RQ-BUS: rqbAllocDev(): no memory for RQ_BUS.\n");
    EXPECT_EQ(emuLiveAllocations(), live);
}

TEST_F(LifecycleFailTest, NoStopEvent) {
    prepareBase();
    emuFailNextEvents(1);
    EXPECT_EQ(port->attach(*node), 0);
    EXPECT_EQ(port->describeText(), "");
    EXPECT_EQ(host.errors().rfind("RQ-BUS: rqbAllocDev(): cannot create rqb->hStop (", 0), 0u)
        << host.errors();
    EXPECT_EQ(emuLiveAllocations(), live);
}

TEST_F(LifecycleFailTest, NoWorkerThread) {
    node->child("TMO_QRB_CTRLS").child("TMO_QRB_CTRL").prop("qrbCtlNum", "1");
    prepareBase();
    qvsRefFailNextThreads(1);
    EXPECT_EQ(port->attach(*node), 0);
    EXPECT_EQ(port->describeText(), "");
    // The name shows port number 10 as eight hex digits, 0000000A, then A1 and P2 from the path.
    EXPECT_EQ(
        messagesAt(devPath()),
        std::vector<std::string>{"DERN RQ-BUS: Cannot start QR-BUS primary thread (D0000000A:A1:P2)!\n"});
    EXPECT_EQ(emuLiveAllocations(), live);
    // The port takes a device again afterwards.
    EXPECT_EQ(port->attach(*node), 0);
    EXPECT_TRUE(hasDevice());
}

// Each control that gets no memory says so; it takes no number, so its duplicates try again.
TEST_F(LifecycleFailTest, NoMemoryForAControl) {
    const std::vector<std::vector<const char*>> cases = {{"1", "2"}, {"1", "1", "2", "1"}};
    for (const std::vector<const char*>& numbers : cases) {
        SCOPED_TRACE(numbers.size());
        SetUp();
        auto& group = node->child("TMO_QRB_CTRLS");
        for (const char* number : numbers)
            group.child("TMO_QRB_CTRL").prop("qrbCtlNum", number);
        prepareBase();
        emuFailAllocAfter(1);
        EXPECT_EQ(port->attach(*node), 0);
        emuFailAllocAfter(-1);
        ASSERT_TRUE(hasDevice());
        EXPECT_TRUE(rowsOf(childPath(4)).empty()) << "no control";
        const std::string message = "DERN RQ-BUS: rqbAllocCtl(): no memory!\n";
        EXPECT_EQ(messagesAt(childPath(4)), std::vector<std::string>(numbers.size(), message));
        port->free();
    }
}

TEST_F(LifecycleFailTest, NoMemoryForAValuePage) {
    attach();
    emuFailAllocAfter(0);
    // Three bytes per item: number 5 with 1, then 6 + 1 * 256 = 262 with 1. Pages hold 256
    // entries, so the two items need pages 0 and 1, and each failed page gives a message of its
    // own.
    port->recv(frame(1, 0, 2, 20, {5, 0, 1, 6, 1, 1}));
    emuFailAllocAfter(-1);
    const std::string message = "DERN RQ-BUS: rqbV(): no memory!\n";
    EXPECT_EQ(messagesAt(devPath()), (std::vector<std::string>{message, message}));
    // Traced all the same, stored nowhere; a later item gets its page.
    EXPECT_EQ(traceTexts(childPath(1)), std::vector<std::string>{"• STATUSes (5: 1 Q01) (262: 1 Q01)"});
    EXPECT_TRUE(rowsOf(childPath(1)).empty());
    port->recv(frame(1, 1, 2, 20, {5, 0, 1}));
    const std::vector<Bytes> rows = rowsOf(childPath(1));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(le16(rows[0], 2), 5);
    EXPECT_EQ(rows[0][16], 1);
}

TEST_F(LifecycleFailTest, ReleasesEverything) {
    node->child("TMO_QRB_CTRLS").child("TMO_QRB_CTRL").prop("qrbCtlNum", "1");
    const long before = emuLiveAllocations();
    RqbData* dev = attachData();
    port->recv(frame(1, 0, 2, 20, {5, 0, 1, 6, 1, 1}));
    port->recv(frame(1, 1, 1, 3, {5, 0, 0, 0, 0, 0, 0}));
    rqbMarkValue(dev, HOST_CLASS_ANALOG, 65535);
    EXPECT_GT(emuLiveAllocations(), before);
    EXPECT_EQ(port->free(), 0);
    EXPECT_EQ(emuLiveAllocations(), before);
}

// A worker that does not end in time is terminated and reported; the release goes on.
// The stuck worker signals `started`, waits for `release`, then signals `ended`.
struct Stuck {
    PlHandle started, release, ended;
};
unsigned stuckWorker(void* arg) {
    const Stuck* stuck = static_cast<const Stuck*>(arg);
    plSetEvent(stuck->started);
    plWait(stuck->release, PL_INFINITE);
    plSetEvent(stuck->ended);
    return 0;
}

TEST_F(LifecycleFailTest, WorkerThatDoesNotStopIsTerminated) {
    RqbLink* dev = attachLink();
    // Put a worker of the test's own in place, one that never looks at the device.
    plSetEvent(dev->hStop);
    plResumeThread(dev->hThread);
    ASSERT_EQ(plWait(dev->hThread, 5000), PL_WAIT_OBJECT_0);
    plCloseHandle(dev->hThread);
    static Stuck stuck; // outlives the test's frame: the thread ends after the free
    stuck = {plCreateEvent(1, 0), plCreateEvent(1, 0), plCreateEvent(1, 0)};
    dev->hThread = plCreateThread(0, stuckWorker, &stuck, 0, nullptr);
    ASSERT_NE(dev->hThread, nullptr);
    ASSERT_EQ(plWait(stuck.started, 5000), PL_WAIT_OBJECT_0);

    emuFailNextThreadWaits(1); // the 20000 ms wait runs out at once
    EXPECT_EQ(port->free(), 0);
    EXPECT_EQ(messagesAt(devPath()),
              std::vector<std::string>{"DERN RQ-BUS: rqbFreeDev(): timeout stopping worker thread!\n"});
    EXPECT_EQ(port->target()->slot, nullptr);

    plSetEvent(stuck.release);
    EXPECT_EQ(plWait(stuck.ended, 5000), PL_WAIT_OBJECT_0);
    for (PlHandle event : {stuck.started, stuck.release, stuck.ended})
        plCloseHandle(event);
}

} // namespace
} // namespace rqbt
