// A port freed while packets are inside it: the free waits for them (new ones are turned away), and a free
// from inside a host routine the port called is carried out once that call has left. Under AddressSanitizer
// a packet in progress on a freed port is a heap use-after-free; under ThreadSanitizer, a race.
#include "robust_fixture.h"

#include <atomic>
#include <thread>

namespace robust {
namespace {

// The RQ-BUS statuses 1..8 of base 3:k, as a station keyed with kPassword sends them.
Bytes statuses(uint8_t n) {
    Bytes items;
    for (uint16_t o = 1; o <= 8; ++o)
        items = cat({items, statusItem(o, uint8_t(o & 1))});
    return rqbFrame(5, n, 2, 3, items);
}

// Read as the driver writes it, from any thread.
void* slotOf(th::Port& port) {
    return __atomic_load_n(&port.target()->slot, __ATOMIC_ACQUIRE);
}

void busTree(th::Node& node, int k) {
    node.prop("qrbBaseTma", "3:" + std::to_string(k)).prop("qrbPassw", kPassword);
}

// A started bus port whose statuses 3:k:1..8 the host has configured: its values go out.
void attachBus(th::Host& host, th::Port& port, th::Node& node, int k) {
    host.configureObjects(HOST_CLASS_STATUS, kBaseA, uint8_t(k), {1, 2, 3, 4, 5, 6, 7, 8});
    busTree(node, k);
    ASSERT_EQ(port.attach(node), 0);
    port.setLinkState(1);
    ASSERT_EQ(port.start(), 0);
    // The worker's first pass finds the link up and subscribes.
    ASSERT_TRUE(tc::eventually([&] { return !host.subscriptions().empty() || port.linkQueries() > 0; }));
}

// Each port's values as the host's put-value entry sees them, and what a test has it do meanwhile.
constexpr int kPorts = 4;
std::atomic<bool> freed[kPorts + 1];
std::atomic<long> putsOf[kPorts + 1];
std::atomic<long> lateValues{0};
std::function<void(int)> insidePut; // runs inside the entry, with the value's port

int HOST_DFT_CC watchingPut(const ValueRecord* v, const ValueTime*, uint16_t, RqbSubscriber*) {
    const int k = v->tmaB;
    if (v->tmaA != kBaseA || k < 1 || k > kPorts) return 0;
    // A free that returned has nothing of its port inside any more.
    if (freed[k].load()) lateValues.fetch_add(1);
    putsOf[k].fetch_add(1);
    if (insidePut) insidePut(k);
    return 0;
}

class FreeUnderTraffic : public ::testing::Test {
  protected:
    th::Host& host = th::Host::get();
    void SetUp() override {
        host.reset();
        host.keepRecords(false);
        ASSERT_EQ(host.start(), 0);
        host.setEntry(HOST_DFT_PUT_VALUE, reinterpret_cast<void*>(&watchingPut));
        for (int k = 0; k <= kPorts; ++k) {
            freed[k] = false;
            putsOf[k] = 0;
        }
        lateValues = 0;
        insidePut = nullptr;
    }
    void TearDown() override { insidePut = nullptr; }
};

// Every port's receiving thread delivers without pause before, during and after the port's free; the
// ports are freed from threads of their own, all at once.
TEST_F(FreeUnderTraffic, ReceivingThreadsThatNeverStop) {
    std::vector<std::unique_ptr<th::Port>> ports;
    std::vector<std::unique_ptr<th::Node>> nodes;
    for (int k = 1; k <= kPorts; ++k) {
        nodes.push_back(std::make_unique<th::Node>("TMO_QRBUS"));
        ports.push_back(std::make_unique<th::Port>(kD, kA, k));
        attachBus(host, *ports.back(), *nodes.back(), k);
    }
    // The put-value entry hands the processor over while a packet is inside: the free has its chance.
    insidePut = [](int) { std::this_thread::yield(); };
    constexpr long kAfterFree = 2000; // packets each thread still delivers once its port is freed
    std::atomic<int> freedPorts{0};
    std::vector<std::thread> receivers;
    std::atomic<long> packets{0};
    std::atomic<bool> abandon{false};
    for (int k = 1; k <= kPorts; ++k)
        receivers.emplace_back([&, k] {
            th::Port& port = *ports[k - 1];
            long after = 0;
            for (uint32_t n = 0; after < kAfterFree && n < 5000000 && !abandon.load(); ++n) {
                port.recv(statuses(uint8_t(n)));
                packets.fetch_add(1);
                if (freed[k].load()) ++after;
            }
        });
    // Each port has had values before its free.
    for (int k = 1; k <= kPorts; ++k)
        if (!tc::eventually([&] { return putsOf[k].load() > 100; })) {
            ADD_FAILURE() << "no values on port " << k;
            abandon = true;
        }
    std::vector<std::thread> freers;
    for (int k = 1; k <= kPorts; ++k)
        freers.emplace_back([&, k] {
            EXPECT_EQ(ports[k - 1]->free(), 0);
            freed[k] = true;
            freedPorts.fetch_add(1);
        });
    for (std::thread& t : freers)
        t.join();
    for (std::thread& t : receivers)
        t.join();
    EXPECT_EQ(freedPorts.load(), kPorts);
    EXPECT_EQ(lateValues.load(), 0);
    for (int k = 1; k <= kPorts; ++k)
        EXPECT_EQ(ports[k - 1]->target()->slot, nullptr);
    std::printf("free under traffic: %ld packets on %d ports\n", packets.load(), kPorts);
}

// A call held inside a host routine while another thread frees its port: hold() runs in the routine (the
// first time), freeAndRelease() on the test's thread, which then lets the call go on.
struct HeldCall {
    th::Port& port;
    std::atomic<bool> once{false}, inside{false}, freeReturned{false}, returnedWhileInside{false};

    void hold() {
        if (once.exchange(true)) return;
        inside = true;
        // The free has begun once it cleared the slot; it must not return while this call is inside.
        EXPECT_TRUE(tc::eventually([&] { return slotOf(port) == nullptr; }));
        for (int i = 0; i < 20000; ++i)
            std::this_thread::yield();
        returnedWhileInside = freeReturned.load();
    }
    void freeAndRelease(std::thread& caller) {
        ASSERT_TRUE(tc::eventually([&] { return inside.load(); }));
        EXPECT_EQ(port.free(), 0);
        freeReturned = true;
        caller.join();
        EXPECT_FALSE(returnedWhileInside.load());
    }
};

// The free comes while one packet waits inside the host's put-value entry: it returns only after that
// packet has left, and it has released the port then.
TEST_F(FreeUnderTraffic, TheFreeWaitsForThePacketInside) {
    th::Node node("TMO_QRBUS");
    th::Port port(kD, kA, 1);
    attachBus(host, port, node, 1);
    HeldCall held{port};
    insidePut = [&](int) { held.hold(); };
    std::thread receiver([&] { port.recv(statuses(1)); });
    held.freeAndRelease(receiver);
    // The packet's other values went out before the free returned; after it, none.
    const long puts = putsOf[1].load();
    EXPECT_EQ(puts, 8);
    port.recv(statuses(2));
    EXPECT_EQ(putsOf[1].load(), puts);
}

// The same for the tree: a fill of the device's rows waits inside the host's send routine with its first
// row when the free comes; the fill ends in full before the free returns.
TEST_F(FreeUnderTraffic, TheFreeWaitsForTheTreeFillInside) {
    th::Node node("TMO_QRBUS");
    th::Port port(kD, kA, 1);
    attachBus(host, port, node, 1);
    port.recv(statuses(1)); // rows to show
    port.clearSends();
    ASSERT_EQ(port.fill({int32_t(kD), kA, 1, 1, 1}), 0);
    const int rowsOfAFill = int(port.userData().size());
    ASSERT_GT(rowsOfAFill, 1);
    HeldCall held{port};
    std::atomic<int> rows{0}, rowsAfterFree{0};
    port.onSend = [&](const th::SendRec& sent) {
        if (sent.d != HOST_SEND_USERDATA || !sent.hasData) return;
        rows.fetch_add(1);
        if (held.freeReturned.load()) rowsAfterFree.fetch_add(1);
        held.hold();
    };
    std::thread tree([&] { port.fill({int32_t(kD), kA, 1, 1, 1}); });
    held.freeAndRelease(tree);
    EXPECT_EQ(rows.load(), rowsOfAFill); // the fill ended in full
    EXPECT_EQ(rowsAfterFree.load(), 0);
    port.onSend = nullptr;
}

// The host frees the port from inside the routine the port called (its notification after a packet, and
// the put-value entry): no deadlock; the port is released as the packet's call leaves.
TEST_F(FreeUnderTraffic, AFreeFromInsideTheCallIsCarriedOutAsItLeaves) {
    for (const bool fromNotify : {true, false}) {
        SCOPED_TRACE(fromNotify ? "from the notification" : "from the put-value entry");
        th::Node node("TMO_QRBUS");
        th::Port port(kD, kA, 2);
        int result = -1;
        std::atomic<bool> freeing{false};
        auto freeOnce = [&] {
            if (!freeing.exchange(true)) result = port.free();
        };
        // The hook is in place before the worker starts (it reads it on its own sends, the link state among
        // them); it frees only from the notification of the packet this thread delivers.
        std::atomic<bool> armed{false};
        const std::thread::id receiver = std::this_thread::get_id();
        if (fromNotify)
            port.onSend = [&](const th::SendRec& sent) {
                if (armed && !sent.hasData && std::this_thread::get_id() == receiver) freeOnce();
            };
        attachBus(host, port, node, 2);
        if (!fromNotify) insidePut = [&](int) { freeOnce(); };
        putsOf[2] = 0;
        armed = true;
        port.recv(statuses(1));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(port.target()->slot, nullptr);
        // The rest of the packet was delivered in full: the devices lived until the call left.
        EXPECT_EQ(putsOf[2].load(), 8);
        port.recv(statuses(2));
        EXPECT_EQ(putsOf[2].load(), 8);
        insidePut = nullptr;
        port.onSend = nullptr;
    }
}

} // namespace
} // namespace robust
