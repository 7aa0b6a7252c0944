// Every thread of the host at once on one port with both devices: the receiving thread floods frames of
// every kind, the worker runs while the link goes up and down, the command thread describes and fills
// every node, the host's command thread sends operator commands. Then the flood stops and the port is
// freed at once. Run under ThreadSanitizer this also checks the driver's shared state for data races.
#include "common/stop_wait.h"
#include "faulting_host.h"

#include "platform/posix/emu.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

namespace robust {
namespace {

constexpr int kObjects = 40;                  // RQ-BUS statuses and analogs 1..40 under 3:7
constexpr uint32_t kStatusWord = 0xA5A5C3E1u; // the only KORVEN-IP-T status word ever sent
constexpr auto kFlood = std::chrono::milliseconds(2000);

// What the host's put-value entry sees is checked as it comes: only values that were sent, for the
// objects they were sent for.
std::atomic<long> puts{0};
std::atomic<long> traces{0};
std::mutex badLock;
std::string firstBad;

void bad(const std::string& what) {
    std::lock_guard<std::mutex> hold(badLock);
    if (firstBad.empty()) firstBad = what;
}

std::string tmaText(const ValueRecord& v) {
    return std::to_string(v.tmaA) + ":" + std::to_string(v.tmaB) + ":" + std::to_string(v.tmaC);
}

int HOST_DFT_CC checkingPut(const ValueRecord* v, const ValueTime*, uint16_t state, RqbSubscriber*) {
    puts.fetch_add(1);
    const int kind = v->kind & ~1;
    const int c = v->tmaC;
    if (v->tmaA == kBaseA && v->tmaB == kBaseB && c >= 1 && c <= kObjects) {
        if (kind == HOST_KIND_STATUS) {
            const bool known =
                (v->value[0] == (c & 1) && state == 0) || (v->value[0] == 0xFF && state == 0x8002);
            if (!known) bad("status " + tmaText(*v) + " = " + std::to_string(v->value[0]));
            return 0;
        }
        if (kind == HOST_KIND_FLOAT) {
            float f;
            std::memcpy(&f, v->value, 4);
            if (f != std::floor(f) || int(f) / 1000 != c)
                bad("analog " + tmaText(*v) + " = " + std::to_string(f));
            return 0;
        }
    }
    if (v->tmaA == 1 && v->tmaB == 2 && (c == 9 || (c >= 1 && c <= 4)) && kind == HOST_KIND_ANALOG16 &&
        v->bits == 0) {
        if (v->kind != (HOST_KIND_ANALOG16 | 1) || !(v->quality & HOST_QUALITY_NOT_VALID))
            bad("a stale analog valid");
        return 0;
    }
    if (v->tmaA == 1 && v->tmaB == 2 && c >= 1 && c <= 4 && kind == HOST_KIND_ANALOG16) {
        int16_t value;
        std::memcpy(&value, v->value, 2);
        if (value / 100 != c - 1) bad("KORVEN analog " + tmaText(*v) + " = " + std::to_string(value));
        return 0;
    }
    if (v->tmaA == 1 && v->tmaB == 3 && c >= 1 && c <= 4 && kind == HOST_KIND_STATUS) {
        if (v->value[0] != ((kStatusWord >> (c - 1)) & 1)) bad("KORVEN status " + tmaText(*v));
        return 0;
    }
    bad("a value nobody sent: " + tmaText(*v) + " kind " + std::to_string(v->kind));
    return 0;
}

int HOST_DFT_CC countingTrace(const int32_t*, int, const char*, const char*, const uint8_t*, uint32_t) {
    traces.fetch_add(1);
    return 0;
}

// Rows of the tree's data show entries as they were stored by one update: only values that were sent.
void checkRow(const Bytes& row) {
    if (row.size() < 2) return bad("a user-data record of " + std::to_string(row.size()) + " bytes");
    const int number = row.size() >= 4 ? row[2] | row[3] << 8 : -1;
    if (row[0] == 2 && row.size() == 17) { // KORVEN-IP-T status row
        const int bit = (kStatusWord >> number) & 1;
        if (row[16] != bit && row[16] != 0) bad("KORVEN status row " + std::to_string(number));
    } else if (row[0] == 3 && row.size() == 20) { // KORVEN-IP-T analog row
        int32_t value;
        std::memcpy(&value, row.data() + 16, 4);
        if (value != 0 && value / 100 != number) bad("KORVEN analog row " + std::to_string(number));
    } else if (row[0] == 2 && row.size() >= 18) { // RQ-BUS status row
        if (number < 1 || number > kObjects || (row[16] != 0 && row[16] != (number & 1)))
            bad("status row " + std::to_string(number) + " = " + std::to_string(row[16]));
    } else if (row[0] == 6 && row.size() >= 21) { // RQ-BUS analog row
        float f;
        std::memcpy(&f, row.data() + 16, 4);
        if (number < 1 || number > kObjects || (f != 0 && (f != std::floor(f) || int(f) / 1000 != number)))
            bad("analog row " + std::to_string(number) + " = " + std::to_string(f));
    }
}

// The frames of one round of the flood; k varies the values and numbers.
std::vector<Bytes> round(uint32_t k) {
    std::vector<Bytes> out;
    const uint8_t n = uint8_t(k);
    Bytes statuses, analogs;
    for (int o = 1; o <= kObjects; ++o) {
        const uint8_t v = uint8_t(o & 1);
        const uint8_t forms[] = {v, uint8_t(0x04 | (v ? 2 : 1)), 0x07, uint8_t(v | 0x30), uint8_t(v | 0x80)};
        statuses = cat({statuses, statusItem(uint16_t(o), forms[(k + o) % 5])});
        if (o <= 36)
            analogs =
                cat({analogs, analogItem(uint16_t(o), (k & 1) ? 0x00 : 0x40, float(o * 1000 + k % 1000))});
    }
    out.push_back(rqbFrame(5, n, 2, 3, statuses));
    out.push_back(rqbFrame(5, uint8_t(n + 1), 1, 3, analogs));
    Bytes time;
    putLe32(time, 1735689600u + k);
    putLe16(time, uint16_t(k % 1000));
    out.push_back(rqbFrame(6 + k % 8, n, 4, 3, time));
    const uint16_t control = (k & 2) ? 12 : 14;
    const uint8_t on = uint8_t(k & 1);
    const uint8_t cots[] = {7, 7, 10, 47, 17};
    out.push_back(rqbFrame(5, n, 3, cots[k % 5], {uint8_t(control), 0, uint8_t(((k & 4) ? 0x80 : 0) | on)}));
    out.push_back(rqbFrame(9, n, 5, 0, {}));
    out.push_back(rqbFrame(9, n, 6, 1, {'h', 'i'}));
    Bytes badCheck = rqbFrame(10, n, 2, 3, statusItem(1, 0x01));
    badCheck.back() ^= 0x5A;
    out.push_back(badCheck);
    out.push_back(xaltStatuses(kStatusWord));
    std::vector<int16_t> korven;
    for (int i = 0; i < 4; ++i)
        korven.push_back(int16_t(i * 100 + k % 100));
    out.push_back(xaltAnalogs(7, 0, korven));
    out.push_back(xaltTime(1735689600u + k, 0));
    out.push_back({0xFA, 0xCE, 0x01});
    return out;
}

class StressTest : public PortTest {};

TEST_F(StressTest, AllThreadsAtOnceThenTheFree) {
    std::vector<uint16_t> objects;
    for (int o = 1; o <= kObjects; ++o)
        objects.push_back(uint16_t(o));
    host.configureObjects(HOST_CLASS_STATUS, kBaseA, kBaseB, objects);
    host.configureObjects(HOST_CLASS_ANALOG, kBaseA, kBaseB, objects);
    host.setEntry(HOST_DFT_PUT_VALUE, reinterpret_cast<void*>(&checkingPut));
    host.setEntry(HOST_DFT_TRACE, reinterpret_cast<void*>(&countingTrace)); // a recorder would keep millions
    const long allocationsBefore = emuLiveAllocations();
    emuSetTick(1000000);
    attachBoth();
    RqbSubscriber* mainSub = &rqbLink()->mainSub;
    RqbSubscriber* addSub = &rqbLink()->addSub;
    std::atomic<long> rows{0};
    // The field device confirms most commands it gets: the receiving thread sends the answers.
    std::mutex answersLock;
    std::vector<Bytes> answers;
    port->onSend = [&](const th::SendRec& sent) {
        if (sent.d == HOST_SEND_USERDATA && sent.hasData) {
            checkRow(sent.data);
            rows.fetch_add(1);
        } else if (sent.d != HOST_SEND_TMS && sent.hasData && sent.data.size() == 16 && sent.data[8] == 6) {
            std::lock_guard<std::mutex> hold(answersLock);
            answers.push_back(rqbFrame(5, 0, 3, 7, Bytes(sent.data.begin() + 9, sent.data.begin() + 12)));
        }
    };
    port->setLinkState(1);
    ASSERT_EQ(port->start(), 0);

    std::atomic<bool> stop{false};
    std::atomic<long> packets{0}, toggles{0}, fills{0}, commands{0};
    std::mutex refsLock;
    std::set<uint32_t> refs;
    th::Port* p = port.get();
    const int32_t d = int32_t(kD);

    std::vector<std::thread> threads;
    threads.emplace_back([&] { // the host's receiving thread
        for (uint32_t k = 0; !stop.load(); ++k) {
            std::vector<Bytes> round_ = round(k);
            {
                std::lock_guard<std::mutex> hold(answersLock);
                round_.insert(round_.end(), answers.begin(), answers.end());
                answers.clear();
            }
            for (const Bytes& packet : round_) {
                p->recv(packet);
                packets.fetch_add(1);
            }
        }
    });
    XaltDevice* korven = xalt();
    threads.emplace_back([&] { // the link goes up and down; each step lets the worker's next pass look
        const int32_t states[] = {1, 0, 2, 2, 0, 1, 3};
        for (int i = 0; !stop.load(); ++i) {
            p->setLinkState(states[i % 7]);
            emuAdvanceTick(2001);
            // The KORVEN-IP-T worker's pass, which its 30 s wait would not reach within the test.
            tcorTick(&korven->tcor);
            xaltCheckStale(korven);
            toggles.fetch_add(1);
            // About one worker pass per step: a command's 20000 ms lock-out spans some ten passes.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    threads.emplace_back([&] { // the host's command thread
        const th::Path requests[] = {{d, kA, kP, 0},    {d, kA, kP, 0, 7}, {d, kA, kP, 0, 65535},
                                     {d, kA, kP, 1},    {d, kA, kP, 1, 1}, {d, kA, kP, 1, 2},
                                     {d, kA, kP, 1, 4}, {d, kA, kP, 1, 10}};
        for (int i = 0; !stop.load(); ++i) {
            if (i % 9 == 8)
                (void)p->describeText();
            else
                p->fill(requests[i % 9]);
            fills.fetch_add(1);
        }
    });
    threads.emplace_back([&] { // the host's thread that delivers operator commands
        const uint16_t objectsOf[] = {100, 101, 102};
        for (uint32_t i = 1; !stop.load(); ++i) {
            // With a reference for the ordinary controls (most are refused by the lock-out), without one for
            // the additional control (never refused, and it would overwrite a command in progress).
            // (Pending additional commands go first at every pass: they are kept rare.)
            const uint16_t c = objectsOf[i % 10 == 9 ? 1 : (i & 2) ? 0 : 2];
            const uint32_t ref = c == 101 ? 0 : i;
            {
                std::lock_guard<std::mutex> hold(refsLock);
                refs.insert(ref);
            }
            EXPECT_TRUE(th::command(c == 101 ? addSub : mainSub, 1024, kBaseA, kBaseB, c, i & 1, ref));
            commands.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    std::this_thread::sleep_for(kFlood);
    stop = true;
    // No deadlock: every thread ends within a bounded time (a hung one would keep the test from ending,
    // so it is reported and the process ended).
    std::atomic<bool> joined{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 60000 && !joined.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!joined.load()) {
            std::fprintf(stderr, "stress: a thread did not end within 60 s (deadlock?)\n");
            std::abort();
        }
    });
    for (std::thread& t : threads)
        t.join();
    const auto freeBegin = std::chrono::steady_clock::now();
    EXPECT_EQ(port->free(), 0); // right after the last packet
    const auto freeTime = std::chrono::steady_clock::now() - freeBegin;
    joined = true;
    watchdog.join();

    EXPECT_LT(freeTime, tc::kFreeWithoutStopWait);
    EXPECT_EQ(port->target()->slot, nullptr);
    EXPECT_EQ(emuLiveAllocations(), allocationsBefore);
    const std::string errors = host.errors();
    EXPECT_EQ(errors.find("EXCEPTION"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("timeout"), std::string::npos) << errors;
    {
        std::lock_guard<std::mutex> hold(badLock);
        EXPECT_TRUE(firstBad.empty()) << firstBad;
    }
    for (const ResultRecord& r : port->results()) {
        EXPECT_EQ(r.msgCode, 7);
        EXPECT_NE(r.cmdRef, 0u);
        EXPECT_TRUE(refs.count(r.cmdRef)) << r.cmdRef;
        EXPECT_LE(r.success, 1u);
    }
    for (const Bytes& f : port->frames()) {
        ASSERT_EQ(f.size(), 16u);
        EXPECT_EQ(f[7], 3);
        const uint16_t number = uint16_t(f[9] | f[10] << 8);
        EXPECT_TRUE(number == 12 || number == 13 || number == 14) << number;
    }
    // Everything ran, many times over (the counts under ThreadSanitizer on a busy machine set the floors).
    EXPECT_GT(packets.load(), 200);
    EXPECT_GT(puts.load(), 200);
    EXPECT_GT(traces.load(), 200);
    EXPECT_GT(toggles.load(), 10);
    EXPECT_GT(fills.load(), 3);
    EXPECT_GT(rows.load(), 40);
    EXPECT_GT(commands.load(), 10);
    EXPECT_FALSE(host.subscriptions().empty());
    EXPECT_FALSE(port->results().empty()); // commands were carried out and reported under the load
    std::printf(
        "stress: %ld packets, %ld values, %ld traces, %ld link steps, %ld fills (%ld rows), %ld commands, "
        "%zu frames sent, %zu results\n",
        packets.load(), puts.load(), traces.load(), toggles.load(), fills.load(), rows.load(),
        commands.load(), port->frames().size(), port->results().size());
}

} // namespace
} // namespace robust
