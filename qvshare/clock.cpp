// Current time on the uxtime scale, read through the platform seam (the emulated clock on POSIX), and
// the exact system time the host may offer.
#include "qvshare/parts.h"
#include "qvshare/qvshare_ref.h"

#include <cstddef>
#include <cstring>
#include <mutex>

namespace {

// The clock is read on every received frame: each thread keeps the second it read last, and asks the
// calendar only for a clock outside the scale. Zero at first: the first reading fills it.
struct LastSecond {
    int64_t fromMs; // the second's first millisecond since 1970
    uint32_t seconds;
    bool valid;
};
#ifdef __ELF__
__attribute__((tls_model("initial-exec"))) // a plain access instead of a call
#endif
thread_local LastSecond last;

// A clock before 1970 or after the scale: what the calendar fields give (0, the milliseconds as the
// system time shows them).
__attribute__((noinline)) uint32_t offScale(uint16_t* ms) {
    PlSystemTime t{};
    plGetSystemTime(&t);
    if (ms) *ms = t.wMilliseconds < 1000 ? t.wMilliseconds : 999;
    return mk_uxtime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

uint32_t now(uint16_t* ms) {
    const int64_t t = plSystemTimeMs();
    LastSecond& l = last;
    const uint64_t inSecond = (uint64_t)(t - l.fromMs); // no overflow in unsigned
    if (inSecond >= 1000 || !l.valid) {
        // Seconds on the scale are exactly the calendar's: mk_uxtime of the clock's fields gives them.
        const int64_t second = t >= 0 ? t / 1000 : -((999 - t) / 1000);
        if (second < 0 || second > (int64_t)UINT32_MAX) return offScale(ms);
        l.fromMs = second * 1000;
        l.seconds = (uint32_t)second;
        l.valid = true;
        if (ms) *ms = (uint16_t)(t - l.fromMs);
        return l.seconds;
    }
    if (ms) *ms = (uint16_t)inSecond;
    return l.seconds;
}

struct Exact {
    std::mutex lock;
    bool fixed = false; // false: the current system time
    bool available = true;
    PlSystemTime time{};
};

Exact& exact() {
    static Exact* e = new Exact;
    return *e;
}

} // namespace

void qvs::resetExactTime() {
    Exact& e = exact();
    std::lock_guard<std::mutex> hold(e.lock);
    e.fixed = false;
    e.available = true;
    e.time = PlSystemTime{};
}

extern "C" {

QVS_API uint32_t HOST_QVS_CC uxtime(void) {
    return now(nullptr);
}
QVS_API uint32_t HOST_QVS_CC uxtime_ms(uint16_t* ms) {
    return now(ms);
}
QVS_API uint32_t HOST_QVS_CC uxgmtime_ms(uint16_t* ms) {
    return now(ms);
}

QVS_API int HOST_QVS_CC qvsGetExactSystemTime(PlSystemTime* out) {
    if (!out) return 0;
    Exact& e = exact();
    {
        std::lock_guard<std::mutex> hold(e.lock);
        if (!e.available) return 0;
        if (e.fixed) {
            *out = e.time;
            return 1;
        }
    }
    plGetSystemTime(out);
    return 1;
}

QVS_API void qvsRefSetExactTime(int available, const PlSystemTime* time) {
    Exact& e = exact();
    std::lock_guard<std::mutex> hold(e.lock);
    e.available = available != 0;
    e.fixed = available && time;
    e.time = time ? *time : PlSystemTime{};
}

} // extern "C"
