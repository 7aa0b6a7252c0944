// Performance counter under the tests' control (or following a monotonic clock for the bench host), the
// block shared with the host and 64-bit interlocked access.
#include "qvshare/parts.h"
#include "qvshare/qvshare_ref.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

constexpr uint64_t kDefaultFrequency = 10000000;

// The lock guards every field. While realTime is false the reading is counter itself; once it is
// true the reading comes from start, startCounter and frequency, and counter goes stale.
struct Counter {
    std::mutex lock;
    int use = 1;
    uint64_t frequency = kDefaultFrequency;
    uint64_t counter = 0;
    bool realTime = false;
    std::chrono::steady_clock::time_point start{};
    uint64_t startCounter = 0;
};

Counter& counter() {
    // Allocated once and never deleted, so a thread that still reads the counter during process
    // exit finds a live lock.
    static Counter* c = new Counter;
    return *c;
}

// The caller must hold c.lock, because several fields have to belong to the same setting.
uint64_t current(Counter& c) {
    if (!c.realTime) return c.counter;
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - c.start)
            .count();
    // At 10 MHz, 2.5 s gives 2 * 10000000 for the whole seconds plus 500000000 * 10000000 /
    // 1000000000 = 5000000 for the rest, 25000000 counts in all.
    const uint64_t elapsedNs = ns > 0 ? static_cast<uint64_t>(ns) : 0;
    // Split at whole seconds so that 32-bit builds need no 128-bit product.
    const uint64_t elapsed =
        elapsedNs / 1000000000u * c.frequency + elapsedNs % 1000000000u * c.frequency / 1000000000u;
    return c.startCounter + elapsed;
}

// Kept outside the Counter lock: whoever holds the pointer from tscMmf reaches it directly, so it
// is changed by 64-bit atomic exchanges, which need the alignment.
alignas(8) volatile int64_t sharedBlock[2];
std::atomic<int> blockPresent{1};

} // namespace

void qvs::resetCounter() {
    Counter& c = counter();
    {
        std::lock_guard<std::mutex> hold(c.lock);
        c.use = 1;
        c.frequency = kDefaultFrequency;
        c.counter = 0;
        c.realTime = false;
    }
    // Each half is cleared atomically, but not the pair: a concurrent reader can see one half zero
    // and the other still old.
    plAtomicExchange64(&sharedBlock[0], 0);
    plAtomicExchange64(&sharedBlock[1], 0);
    blockPresent = 1;
}

extern "C" {

QVS_API int HOST_QVS_CC tscUse(void) {
    Counter& c = counter();
    std::lock_guard<std::mutex> hold(c.lock);
    return c.use;
}

QVS_API int HOST_QVS_CC tscGetPF(uint64_t* frequency) {
    if (!frequency) return 0;
    Counter& c = counter();
    std::lock_guard<std::mutex> hold(c.lock);
    *frequency = c.frequency;
    // A zero frequency is still stored in the output but reported as failure.
    return c.frequency != 0;
}

QVS_API int HOST_QVS_CC tscGetPC(uint64_t* value) {
    if (!value) return 0;
    Counter& c = counter();
    std::lock_guard<std::mutex> hold(c.lock);
    *value = current(c);
    return 1;
}

QVS_API void* HOST_QVS_CC tscMmf(void) {
    return blockPresent ? const_cast<int64_t*>(sharedBlock) : nullptr;
}

QVS_API int64_t HOST_QVS_CC qvsInterlockedRead64(volatile int64_t* address) {
    return address ? plAtomicRead64(address) : 0;
}

QVS_API int64_t HOST_QVS_CC qvsInterlockedExchange64(volatile int64_t* address, int64_t value) {
    return address ? plAtomicExchange64(address, value) : 0;
}

QVS_API void tscRefSet(int use, uint64_t frequency, uint64_t value) {
    Counter& c = counter();
    std::lock_guard<std::mutex> hold(c.lock);
    c.use = use;
    c.frequency = frequency;
    c.counter = value;
    c.realTime = false;
}

QVS_API void tscRefAdvance(uint64_t counts) {
    Counter& c = counter();
    std::lock_guard<std::mutex> hold(c.lock);
    // In real-time mode the base moves, so the added counts come on top of the elapsed time.
    if (c.realTime)
        c.startCounter += counts;
    else
        c.counter += counts;
}

QVS_API void tscRefFollowRealTime(void) {
    Counter& c = counter();
    std::lock_guard<std::mutex> hold(c.lock);
    // A repeated call must not restart from the stale counter: after 3 s at 10 MHz from 0, the
    // reading would fall from 30000000 back to 0.
    if (c.realTime) return;
    c.startCounter = c.counter;
    c.start = std::chrono::steady_clock::now();
    c.realTime = true;
}

QVS_API void tscRefSetBlockPresent(int present) {
    blockPresent = present != 0;
}

QVS_API void tscRefResetBlock(void) {
    plAtomicExchange64(&sharedBlock[0], 0);
    plAtomicExchange64(&sharedBlock[1], 0);
}

} // extern "C"
