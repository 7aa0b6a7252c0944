// No host routine is entered while the driver holds tableLock or controlLock: inside every host call
// another thread takes both locks, within a bound.
#include "faulting_host.h"

#include "platform/posix/emu.h"

#include <future>
#include <mutex>

namespace robust {
namespace {

class LockHoldTest : public PortTest {
  protected:
    std::atomic<int> calls{0};
    std::atomic<int> heldCalls{0};
    std::mutex waitersLock;
    std::vector<std::thread> waiters; // a check that timed out ends once the lock is released

    // Both locks can be had by another thread while this host call runs.
    void check() {
        RqbDevice* dev = rqb();
        if (!dev) return;
        PlLock* const tableLock = &dev->link.tableLock;
        PlLock* const controlLock = &dev->control.controlLock;
        calls.fetch_add(1);
        auto taken = std::make_shared<std::promise<void>>();
        std::future<void> done = taken->get_future();
        std::thread other([tableLock, controlLock, taken] {
            plLockEnter(tableLock);
            plLockLeave(tableLock);
            plLockEnter(controlLock);
            plLockLeave(controlLock);
            taken->set_value();
        });
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) heldCalls.fetch_add(1);
        std::lock_guard<std::mutex> hold(waitersLock);
        waiters.push_back(std::move(other));
    }
    static void sinkCheck(int, const char*, void* self) { static_cast<LockHoldTest*>(self)->check(); }

    void TearDown() override {
        if (port) port->free();
        host.onEntry = nullptr;
        qvsRefSetSink(nullptr, nullptr);
        for (std::thread& t : waiters)
            t.join();
        PortTest::TearDown();
    }
    bool command(uint16_t c, uint32_t ref) {
        return th::command(&rqbLink()->mainSub, 1024, kBaseA, kBaseB, c, 1, ref);
    }
};

// Every kind of traffic: link-up with subscriptions and enumeration, frames with values and traces, a
// telecontrol exchange with its result, the tree rows, a failing frame send, the value tables' no-memory
// message, and the KORVEN-IP-T unit's packets and worker pass.
TEST_F(LockHoldTest, NoHostRoutineRunsWhileALockIsHeld) {
    host.configureObjects(HOST_CLASS_STATUS, kBaseA, kBaseB, {1, 2});
    host.configureObjects(HOST_CLASS_ANALOG, kBaseA, kBaseB, {1, 2});
    emuSetTick(500000);
    attachBoth();
    host.onEntry = [this] { check(); };
    qvsRefSetSink(&LockHoldTest::sinkCheck, this);
    port->setLinkState(1);
    ASSERT_EQ(port->start(), 0);
    emuAdvanceTick(2001);
    ASSERT_TRUE(eventually([&] { return !host.subscriptions().empty(); }));
    EXPECT_EQ(port->recv(rqbFrame(5, 0, 2, 3, statusItem(1, 0x01))), 0);
    EXPECT_EQ(port->recv(rqbFrame(5, 1, 2, 0x0B, analogItem(1, 0x00, 2.5f))), 0);
    ASSERT_TRUE(command(100, 5));
    ASSERT_TRUE(eventually([&] { return port->frames().size() >= 1; }));
    port->recv(rqbFrame(5, 2, 3, 7, {12, 0, 0x81}));
    ASSERT_TRUE(eventually([&] { return port->frames().size() >= 2; }));
    port->recv(rqbFrame(5, 3, 3, 7, {12, 0, 0x01}));
    ASSERT_TRUE(eventually([&] { return port->results().size() == 1; }));
    port->fill(rqbPath({}));
    port->fill(rqbPath({1}));
    port->setFrameResult(5);
    ASSERT_TRUE(command(102, 6));
    ASSERT_TRUE(eventually([&] { return port->results().size() == 2; }));
    emuFailAllocAfter(0);
    port->recv(rqbFrame(5, 4, 2, 3, statusItem(700, 0x01)));
    emuFailAllocAfter(-1);
    port->recv(xaltAnalogs(0, 0, {5}));
    port->recv(xaltStatuses(1));
    ASSERT_EQ(emuEndWait(xalt()->hStop, PL_WAIT_TIMEOUT), 1);
    const int before = calls.load();
    ASSERT_TRUE(eventually([&] { return calls.load() > before; }));
    port->free();
    EXPECT_GT(calls.load(), 20);
    EXPECT_EQ(heldCalls.load(), 0);
}

} // namespace
} // namespace robust
