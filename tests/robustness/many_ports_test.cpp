// A dozen ports at once, every thread of the host on each: a receiving thread per port (RQ-BUS frames
// with a password, controls' answers and time packets with time correction on; KORVEN-IP-T values and
// time), the command, tree and link threads, the host table handed over again while traffic flows, then
// every port freed at once. Every value must reach its own port, once, and nothing else; run under
// ThreadSanitizer and AddressSanitizer this also checks the shared state of the ports and their clocks.
#include "robust_fixture.h"

#include "platform/posix/emu.h"

#include <atomic>
#include <mutex>

namespace robust {
namespace {

constexpr int kPorts = 12;
constexpr int kRounds = 150; // each receiving thread's rounds
constexpr int kObjects = 8;  // RQ-BUS statuses and analogs 3:k:1..8
constexpr int kKorvenAnalogs = 4;
constexpr uint16_t kKorvenA = 4; // KORVEN-IP-T analogs 4:k:1..4 (block 7), statuses 5:k:1..4

std::mutex badLock;
std::string firstBad;
void bad(const std::string& what) {
    std::lock_guard<std::mutex> hold(badLock);
    if (firstBad.empty()) firstBad = what;
}

// seen[k][round][object]: how often that value reached the host. RQ-BUS analogs carry
// (k * 1000 + round) * 10 + object, KORVEN-IP-T analogs k * 1000 + round.
std::atomic<int> busSeen[kPorts + 1][kRounds][kObjects + 1];
std::atomic<int> korvenSeen[kPorts + 1][kRounds][kKorvenAnalogs + 1];
std::atomic<long> puts{0};
RqbSubscriber* subscribersOf[kPorts + 1][2];

std::string where(const ValueRecord& v) {
    return std::to_string(v.tmaA) + ":" + std::to_string(v.tmaB) + ":" + std::to_string(v.tmaC);
}

int HOST_DFT_CC checkingPut(const ValueRecord* v, const ValueTime*, uint16_t, RqbSubscriber* context) {
    puts.fetch_add(1);
    const int k = v->tmaB, c = v->tmaC;
    if (k < 1 || k > kPorts) return bad("a value of no port: " + where(*v)), 0;
    const int kind = v->kind & ~1;
    if (v->tmaA == kBaseA && kind == HOST_KIND_FLOAT && c >= 1 && c <= kObjects) {
        if (context != subscribersOf[k][0] && context != subscribersOf[k][1])
            bad("analog " + where(*v) + " through another port's subscriber");
        float f;
        std::memcpy(&f, v->value, 4);
        const long n = long(f);
        const long round = n / 10 % 1000;
        if (float(n) != f || n / 10000 != k || n % 10 != c || round >= kRounds)
            return bad("analog " + where(*v) + " = " + std::to_string(f)), 0;
        busSeen[k][round][c].fetch_add(1);
        return 0;
    }
    if (v->tmaA == kBaseA && kind == HOST_KIND_STATUS && c >= 1 && c <= kObjects) {
        if (v->value[0] > 1) bad("status " + where(*v));
        return 0;
    }
    if (v->tmaA == kKorvenA && kind == HOST_KIND_ANALOG16 && c >= 1 && c <= kKorvenAnalogs) {
        if (v->bits == 0) return 0; // marked stale by the worker's pass
        int16_t value;
        std::memcpy(&value, v->value, 2);
        const int round = value % 1000;
        if (value / 1000 != k || round >= kRounds) return bad("KORVEN analog " + where(*v)), 0;
        korvenSeen[k][round][c].fetch_add(1);
        return 0;
    }
    if (v->tmaA == kKorvenA + 1 && kind == HOST_KIND_STATUS && c >= 1 && c <= 4) {
        // Port k's status word has bit k % 4 alone.
        if (v->value[0] != ((c - 1) == k % 4 ? 1 : 0)) bad("KORVEN status " + where(*v));
        return 0;
    }
    bad("a value nobody sent: " + where(*v) + " kind " + std::to_string(v->kind));
    return 0;
}

int HOST_DFT_CC quietTrace(const int32_t*, int, const char*, const char*, const uint8_t*, uint32_t) {
    return 0;
}

void korvenTree(th::Node& node, int k) {
    node.prop("xaltCorrTime", "+");
    const std::string port = std::to_string(k);
    for (int i = 0; i < kKorvenAnalogs; ++i) {
        const std::string idx = std::to_string(i), object = std::to_string(i + 1);
        node.child("xaltAnalog")
            .prop("xaltAnalogBlk", "7")
            .prop("xaltAnalogIdx", idx)
            .prop("xaltAnalogTma", "4:" + port + ":" + object);
        node.child("xaltStatus").prop("xaltStatusIdx", idx).prop("xaltStatusTma", "5:" + port + ":" + object);
    }
}
void busTree(th::Node& node, int k) {
    const std::string port = std::to_string(k);
    node.prop("qrbBaseTma", "3:" + port).prop("qrbPassw", kPassword).prop("rqbTcorCorrTime", "+");
    th::Node& controls = node.child("TMO_QRB_CTRLS");
    controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "12").prop("qrbCtlTma", "3:" + port + ":100");
    controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "13").prop("qrbCtlTma", "101").prop("qrbCtlAddit", "+");
}

// One round of port k's station: statuses and analogs, a control's answer, its time; the KORVEN-IP-T
// unit's statuses, analogs and time.
std::vector<Bytes> round(int k, int r) {
    Bytes statuses, analogs;
    for (int o = 1; o <= kObjects; ++o) {
        statuses = cat({statuses, statusItem(uint16_t(o), uint8_t((o + r) & 1))});
        analogs = cat({analogs, analogItem(uint16_t(o), 0x00, float((k * 1000 + r) * 10 + o))});
    }
    const uint8_t n = uint8_t(r);
    Bytes time;
    putLe32(time, 1735689600u + uint32_t(r));
    putLe16(time, uint16_t(r % 1000));
    std::vector<int16_t> korven(kKorvenAnalogs, int16_t(k * 1000 + r));
    return {rqbFrame(5, n, 2, 3, statuses),
            rqbFrame(5, uint8_t(n + 1), 1, 3, analogs),
            rqbFrame(5, n, 3, 7, {12, 0, uint8_t(r & 1)}),
            rqbFrame(6, n, 4, 3, time),
            xaltStatuses(1u << (k % 4)),
            xaltAnalogs(7, 0, korven),
            xaltTime(1735689600u + uint32_t(r), 0)};
}

class ManyPorts : public ::testing::Test {
  protected:
    th::Host& host = th::Host::get();
    void SetUp() override {
        host.reset();
        host.keepRecords(false);
        emuSetAdministrator(1); // time correction needs the rights
        tscRefSet(1, 1000000, 0);
        tscRefSetBlockPresent(1); // the host shares its precise clock
        tscRefFollowRealTime();
        emuSetTick(1000000);
        ASSERT_EQ(host.start(), 0);
        host.setEntry(HOST_DFT_PUT_VALUE, reinterpret_cast<void*>(&checkingPut));
        host.setEntry(HOST_DFT_TRACE, reinterpret_cast<void*>(&quietTrace));
        for (auto& port : busSeen)
            for (auto& r : port)
                for (auto& o : r)
                    o = 0;
        for (auto& port : korvenSeen)
            for (auto& r : port)
                for (auto& o : r)
                    o = 0;
        firstBad.clear();
    }
};

TEST_F(ManyPorts, EveryValueReachesItsOwnPortOnce) {
    const long allocationsBefore = emuLiveAllocations();
    std::vector<std::unique_ptr<th::Node>> nodes;
    std::vector<std::unique_ptr<th::Port>> ports;
    const int32_t d = int32_t(kD);
    // Each port's values (statuses and analogs of 3:k) subscribed, by class.
    std::atomic<int> subscribed[kPorts + 1][2] = {};
    host.onSubscribe = [&](const th::SubscribeRec& r) {
        for (const SubscriptionEntry& e : r.entries)
            if (e.mode == 0 && e.a == kBaseA && e.b >= 1 && e.b <= kPorts)
                subscribed[e.b][e.objectClass == HOST_CLASS_ANALOG ? 1 : 0] = 1;
    };
    // What each port's Send sees: frames of its own controls only, results of its own commands only.
    std::atomic<long> rows{0}, frames{0}, results{0};
    auto watchSends = [&](th::Port& port, int k) {
        port.onSend = [&, k](const th::SendRec& sent) {
            if (sent.d == HOST_SEND_USERDATA && sent.hasData) {
                rows.fetch_add(1);
            } else if (sent.d == HOST_SEND_TMS && sent.hasData) {
                ResultRecord r;
                std::memcpy(&r, sent.data.data(), sizeof r);
                if (r.cmdRef / 100000 != uint32_t(k))
                    bad("port " + std::to_string(k) + " got another's result");
                results.fetch_add(1);
            } else if (sent.hasData && sent.d != HOST_SEND_TMS) {
                if (sent.data.size() != 16 || (sent.data[9] != 12 && sent.data[9] != 13))
                    bad("port " + std::to_string(k) + " sent an unknown frame");
                frames.fetch_add(1);
            }
        };
    };

    for (int k = 1; k <= kPorts; ++k) {
        std::vector<uint16_t> objects;
        for (int o = 1; o <= kObjects; ++o)
            objects.push_back(uint16_t(o));
        host.configureObjects(HOST_CLASS_STATUS, kBaseA, uint8_t(k), objects);
        host.configureObjects(HOST_CLASS_ANALOG, kBaseA, uint8_t(k), objects);
        ports.push_back(std::make_unique<th::Port>(kD, kA, k));
        th::Port& port = *ports.back();
        watchSends(port, k);
        nodes.push_back(std::make_unique<th::Node>("TMO_XALT"));
        korvenTree(*nodes.back(), k);
        ASSERT_EQ(port.attach(*nodes.back()), 0);
        nodes.push_back(std::make_unique<th::Node>("TMO_QRBUS"));
        busTree(*nodes.back(), k);
        ASSERT_EQ(port.attach(*nodes.back()), 0);
        port.keepSends(false);
        RqbDevice* dev = rqbDeviceOf(ktPortDevice(static_cast<PortBase*>(port.target()->slot), ktRqbKind));
        ASSERT_NE(dev, nullptr);
        ASSERT_EQ(dev->link.tcor.corrTime, 1);
        subscribersOf[k][0] = &dev->link.mainSub;
        subscribersOf[k][1] = &dev->link.addSub;
        port.setLinkState(1);
        ASSERT_EQ(port.start(), 0);
    }
    // Every port's worker has subscribed before the traffic begins: every value then has its subscriber.
    ASSERT_TRUE(tc::eventually([&] {
        for (int k = 1; k <= kPorts; ++k)
            if (!subscribed[k][0] || !subscribed[k][1]) return false;
        return true;
    }));

    std::atomic<long> packets{0}, fills{0}, commands{0}, handovers{0}, steps{0};
    std::vector<std::thread> threads;
    for (int k = 1; k <= kPorts; ++k)
        threads.emplace_back([&, k] { // port k's receiving thread
            th::Port& port = *ports[k - 1];
            for (int r = 0; r < kRounds; ++r)
                for (const Bytes& packet : round(k, r)) {
                    port.recv(packet);
                    packets.fetch_add(1);
                }
        });
    threads.emplace_back([&] { // the host's command thread: the tree of every port, its status rows too
        for (int i = 0; i < 40 * kPorts; ++i) {
            const int k = 1 + i % kPorts;
            const th::Path requests[] = {{d, kA, k, 0}, {d, kA, k, 1}, {d, kA, k, 1, 2}, {d, kA, k, 1, 4}};
            ports[k - 1]->fill(requests[i / kPorts % 4]);
            fills.fetch_add(1);
        }
    });
    threads.emplace_back([&] { // the host's thread of operator commands, to every port
        for (uint32_t i = 1; i <= 30 * kPorts; ++i) {
            const int k = 1 + int(i % kPorts);
            const bool additional = i % 7 == 0;
            const uint32_t ref = additional ? 0 : uint32_t(k) * 100000 + i;
            EXPECT_TRUE(th::command(subscribersOf[k][additional ? 1 : 0], 1024, kBaseA, uint16_t(k),
                                    additional ? 101 : 100, i & 1, ref));
            commands.fetch_add(1);
        }
    });
    threads.emplace_back([&] { // the links go down and up; the tick moves so the workers look
        const int32_t states[] = {1, 2, 1, 3};
        for (int i = 0; i < 60; ++i) {
            for (auto& port : ports)
                port->setLinkState(states[i % 4]);
            emuAdvanceTick(2001);
            steps.fetch_add(1);
            std::this_thread::yield();
        }
    });
    threads.emplace_back([&] { // the host hands its table over again
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(host.start(), 0);
            handovers.fetch_add(1);
            std::this_thread::yield();
        }
    });
    for (std::thread& t : threads)
        t.join();

    // (Whether a command is sent depends on how it meets the lock-out and the answers in the flood: the
    // frames that are sent are checked, not their number.)
    // Every port freed at once, each from a thread of its own.
    std::vector<std::thread> freers;
    for (auto& port : ports)
        freers.emplace_back([&port] { EXPECT_EQ(port->free(), 0); });
    for (std::thread& t : freers)
        t.join();
    for (auto& port : ports)
        EXPECT_EQ(port->target()->slot, nullptr);
    EXPECT_EQ(emuLiveAllocations(), allocationsBefore);

    {
        std::lock_guard<std::mutex> hold(badLock);
        EXPECT_TRUE(firstBad.empty()) << firstBad;
    }
    long missing = 0, twice = 0;
    for (int k = 1; k <= kPorts; ++k)
        for (int r = 0; r < kRounds; ++r) {
            for (int o = 1; o <= kObjects; ++o) {
                missing += busSeen[k][r][o] == 0;
                twice += busSeen[k][r][o] > 1;
            }
            for (int i = 1; i <= kKorvenAnalogs; ++i) {
                missing += korvenSeen[k][r][i] == 0;
                twice += korvenSeen[k][r][i] > 1;
            }
        }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(twice, 0);
    const std::string errors = host.errors();
    EXPECT_EQ(errors.find("EXCEPTION"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("timeout"), std::string::npos) << errors;
    EXPECT_EQ(packets.load(), long(kPorts) * kRounds * 7);
    EXPECT_GT(rows.load(), 0);
    std::printf(
        "many ports: %d ports, %ld packets, %ld values, %ld fills (%ld rows), %ld commands (%ld frames, "
        "%ld results), %ld link steps, %ld table handovers\n",
        kPorts, packets.load(), puts.load(), fills.load(), rows.load(), commands.load(), frames.load(),
        results.load(), steps.load(), handovers.load());
}

} // namespace
} // namespace robust
