// The fake tick counter and clock both builds share; only the routing differs (clock_posix.cpp,
// clock_win32.cpp).
#include "clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace twin {

namespace {
// The lock guards the changing fields. owner is fixed by the first call of state(), which
// installClock makes through workerTickReads, so the installing thread becomes the owner.
struct State {
    std::mutex lock;
    std::condition_variable moved;
    uint32_t tick = 1000000;
    int64_t clockMs = 0;
    uint32_t sets = 0;
    uint64_t workerReads = 0;
    std::thread::id owner = std::this_thread::get_id();
};
State& state() {
    static State* s = new State; // read by worker threads until the process ends
    return *s;
}

// Days since 1970-01-01, negative before it. Years are counted from March, so that a leap day ends
// its year and month lengths need no table. 1970-01-01 becomes y 1969, era 4, yoe 369, doy 306 and
// doe 135080: 4 * 146097 + 135080 - 719468 = 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = (unsigned)(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (int64_t)doe - 719468;
}
} // namespace

Civil civilOf(int64_t unixMs) {
    // Rounds down for times before 1970, where plain division would round towards zero: -1 ms
    // gives day -1 and 86399999 ms within it, 23:59:59.999.
    const int64_t days = (unixMs >= 0 ? unixMs : unixMs - 86399999) / 86400000;
    const int64_t inDay = unixMs - days * 86400000;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = (unsigned)(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    Civil c{};
    c.year = (uint16_t)(yoe + era * 400 + (m <= 2));
    c.month = (uint16_t)m;
    c.day = (uint16_t)d;
    c.dayOfWeek = (uint16_t)((days % 7 + 7 + 4) % 7); // 1970-01-01 was a Thursday
    c.hour = (uint16_t)(inDay / 3600000);
    c.minute = (uint16_t)(inDay / 60000 % 60);
    c.second = (uint16_t)(inDay / 1000 % 60);
    c.ms = (uint16_t)(inDay % 1000);
    return c;
}

// dayOfWeek is ignored, so civilOf of the result can bring back another dayOfWeek than c had.
int64_t unixMsOf(const Civil& c) {
    return daysFromCivil(c.year, c.month, c.day) * 86400000 + c.hour * 3600000LL + c.minute * 60000LL +
           c.second * 1000LL + c.ms;
}

void setTick(uint32_t tick) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().tick = tick;
}
void advanceTick(uint32_t ms) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().tick += ms;
}
void setClockMs(int64_t unixMs) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().clockMs = unixMs;
}
void advanceClockMs(int64_t ms) {
    std::lock_guard<std::mutex> hold(state().lock);
    state().clockMs += ms;
}
uint32_t clockSets() {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().sets;
}

uint64_t workerTickReads() {
    std::lock_guard<std::mutex> hold(state().lock);
    return state().workerReads;
}

// Counting starts at the caller's from, so reads made between taking that count and this call are
// included; the condition is tested under the lock, so no wake-up is lost.
bool waitWorkerTickReads(uint64_t from, uint64_t count) {
    State& s = state();
    std::unique_lock<std::mutex> hold(s.lock);
    return s.moved.wait_for(hold, std::chrono::seconds(10), [&] { return s.workerReads >= from + count; });
}

uint32_t tickRead() {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (std::this_thread::get_id() != s.owner) {
        ++s.workerReads;
        s.moved.notify_all();
    }
    return s.tick;
}

void clockRead(Civil* out) {
    std::lock_guard<std::mutex> hold(state().lock);
    *out = civilOf(state().clockMs);
}

// Counts the call even when it sets the time the clock already shows; 1 reports success through
// both builds' wrappers.
int clockWrite(const Civil& in) {
    std::lock_guard<std::mutex> hold(state().lock);
    ++state().sets;
    state().clockMs = unixMsOf(in);
    return 1;
}

} // namespace twin
