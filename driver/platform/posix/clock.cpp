// The tick counter and the system clock of the emulated machine. Both follow real time unless frozen;
// neither ever touches the real clock.
#include "platform/posix/calendar.h"
#include "platform/posix/emu.h"
#include "platform/posix/machine.h"

#include <atomic>
#include <time.h>

namespace {

std::mutex timeMutex;

// A value that either follows a real clock plus an offset or stands still.
struct Source {
    bool frozen = false;
    int64_t value = 0; // frozen: the value; else the offset to the real clock
    int64_t read(int64_t real) const { return frozen ? value : real + value; }
    void set(int64_t real, int64_t v) { value = frozen ? v : v - real; }
    void freezeAt(int64_t v) {
        frozen = true;
        value = v;
    }
    void follow(int64_t real) {
        if (frozen) value -= real; // carry on from the current value
        frozen = false;
    }
};

Source tick, sysClock;
// The system clock for readers, who take no lock (every received packet reads it): its value times two
// plus the frozen flag, published by every writer while it holds timeMutex.
std::atomic<int64_t> sysClockWord{0};
void publishClock() {
    sysClockWord.store(sysClock.value * 2 + (sysClock.frozen ? 1 : 0), std::memory_order_release);
}
uint32_t setCalls = 0;
uint32_t setFailure = 0;

int64_t realMs(clockid_t id) {
    timespec ts; // both clocks always answer
    clock_gettime(id, &ts);
    return (int64_t)ts.tv_sec * 1000 + (int64_t)((uint64_t)ts.tv_nsec / 1000000u); // 0 <= tv_nsec < 1e9
}
int64_t monotonicMs() {
    return realMs(CLOCK_MONOTONIC);
}
int64_t realtimeMs() {
    return realMs(CLOCK_REALTIME);
}

// emuClockMs, called inside this library without its exported entry.
inline int64_t clockMs() {
    const int64_t word = sysClockWord.load(std::memory_order_acquire);
    return word & 1 ? word >> 1 : realtimeMs() + (word >> 1);
}

} // namespace

namespace emu {
void resetTime() {
    std::lock_guard lock(timeMutex);
    tick = Source{};
    sysClock = Source{};
    publishClock();
    setCalls = 0;
    setFailure = 0;
}
} // namespace emu

extern "C" {

uint32_t plTickCount(void) {
    std::lock_guard lock(timeMutex);
    return (uint32_t)tick.read(monotonicMs());
}

void emuSetTick(uint32_t value) {
    std::lock_guard lock(timeMutex);
    tick.freezeAt(value);
}

void emuAdvanceTick(uint32_t ms) {
    std::lock_guard lock(timeMutex);
    const int64_t now = monotonicMs();
    tick.set(now, tick.read(now) + ms);
}

void emuTickFollowsRealTime(void) {
    std::lock_guard lock(timeMutex);
    tick.follow(monotonicMs());
}

void plGetSystemTime(PlSystemTime* out) {
    if (!out) return;
    // Read for every packet received, many in the same millisecond: the last answer is kept per thread.
    struct Last {
        int64_t ms;
        PlSystemTime time;
    };
    __attribute__((tls_model("initial-exec"))) static thread_local Last last{INT64_MIN, {}};
    const int64_t ms = clockMs();
    if (ms != last.ms) last = Last{ms, emu::msToSystemTime(ms)};
    *out = last.time;
}

int64_t plSystemTimeMs(void) {
    return clockMs();
}

int plSetSystemTime(const PlSystemTime* in) {
    int64_t target = 0;
    if (!in || !emu::systemTimeToMs(*in, target)) {
        plSetLastError(87); // ERROR_INVALID_PARAMETER, as Windows answers out-of-range fields
        return 0;
    }
    std::lock_guard lock(timeMutex);
    if (setFailure) {
        plSetLastError(setFailure);
        return 0;
    }
    sysClock.set(realtimeMs(), target);
    publishClock();
    ++setCalls;
    return 1;
}

void emuSetClockMs(int64_t unixMs) {
    std::lock_guard lock(timeMutex);
    sysClock.freezeAt(unixMs);
    publishClock();
}

void emuAdvanceClockMs(int64_t ms) {
    std::lock_guard lock(timeMutex);
    const int64_t now = realtimeMs();
    sysClock.set(now, sysClock.read(now) + ms);
    publishClock();
}

int64_t emuClockMs(void) {
    return clockMs();
}

void emuClockFollowsRealTime(void) {
    std::lock_guard lock(timeMutex);
    sysClock.follow(realtimeMs());
    publishClock();
}

uint32_t emuSetSystemTimeCalls(void) {
    std::lock_guard lock(timeMutex);
    return setCalls;
}

void emuFailSetSystemTime(uint32_t errorCode) {
    std::lock_guard lock(timeMutex);
    setFailure = errorCode;
}

} // extern "C"
