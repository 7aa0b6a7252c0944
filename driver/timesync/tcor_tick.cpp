// The periodic time-valid check and its status object.
#include "timesync/tcor.h"

#include "host/records/records.h"

#include <atomic>

namespace {
constexpr uint32_t kCheckEveryMs = 20000;
constexpr uint32_t kValidWindowMs = 60000;

// |a - b| of two ticks as a wrapping 32-bit signed difference.
uint32_t tickDistance(uint32_t a, uint32_t b) {
    uint32_t diff = a - b;
    return (diff & 0x80000000u) ? 0u - diff : diff;
}
} // namespace

void tcorTick(Tcor* tcor) {
    uint32_t now = plTickCount();
    if (tickDistance(now, tcor->lastCheckTick) < kCheckEveryMs) return;
    tcor->lastCheckTick = now;

    uint32_t lastGood = plAtomicAdd32(&tcor->lastGoodTick, 0);
    uint8_t valid = tickDistance(now, lastGood) < kValidWindowMs ? 1 : 0;
    // Published at every check, so the host's object recovers from a lost value.
    if (tcor->validityTma != 0) ktPutStatus(nullptr, tcor->validityTma, valid, 1, 0, 0, 0, 0, 0);
    // The status report reads it on the host's command thread.
    std::atomic_ref<int32_t>(tcor->validity).store(valid, std::memory_order_relaxed);
}
