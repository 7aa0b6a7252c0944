// Current time on the uxtime scale, read through the platform seam (the emulated clock on POSIX), and
// the exact system time the host may offer.
#include "qvshare/parts.h"
#include "qvshare/qvshare_ref.h"

#include <cstddef>
#include <cstring>
#include <mutex>

namespace {

// The clock is read on every received frame: each thread asks the calendar once per second of it.
// Zero at first, which is right: the all-zero fields give 0.
struct LastSecond {
    uint64_t date; // wYear..wDay
    uint64_t time; // wHour..wSecond
    uint32_t seconds;
};
#ifdef __ELF__
__attribute__((tls_model("initial-exec"))) // a plain access instead of a call
#endif
thread_local LastSecond last;

uint32_t now(uint16_t* ms) {
    PlSystemTime t{};
    plGetSystemTime(&t);
    if (ms) *ms = t.wMilliseconds < 1000 ? t.wMilliseconds : 999;
    static_assert(offsetof(PlSystemTime, wHour) == 8, "wYear..wDay in eight bytes");
    uint64_t date;
    memcpy(&date, &t, sizeof date);
    const uint64_t time = (uint64_t)t.wHour | (uint64_t)t.wMinute << 16 | (uint64_t)t.wSecond << 32;
    LastSecond& l = last;
    if (date != l.date || time != l.time) {
        l.seconds = mk_uxtime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
        l.date = date;
        l.time = time;
    }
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
