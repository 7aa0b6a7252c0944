// Named guards: a fault inside ends the operation and is reported with the guard's name.
#pragma once

#include "host/diag/diag.h"

#include <atomic>

// Returns true when body ran to its end. name null: the fault is dropped without a report.
template <class F> inline bool ktGuard(const char* name, F&& body) {
    if (!name) return plGuarded(body, nullptr);
    PlFault fault; // filled by the guard when it takes a fault
    if (plGuarded(body, &fault)) return true;
    ktExceptionFilter(name, &fault);
    return false;
}

// ktGuard for a body that needs a live PortBase: the REFPTR check runs inside the one guard, and a fault
// of the check itself (a stale pointer) ends it silently, as ktCheckBase's own guard would; only faults
// of the body are reported. Saves a guard on paths taken for every frame. Returns true when the check
// passed and body ran to its end.
template <class F> inline bool ktGuardBase(const char* name, const PortBase* base, F&& body) {
    bool checking = true;
    bool alive = false;
    PlFault fault{};
    const int completed = plGuarded(
        [&] {
            alive = ktBaseTagged(base);
            // The fault handler decides by `checking`: no access of the body may move above it.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            checking = false;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (alive) body();
        },
        &fault);
    if (completed) return alive;
    if (name && !checking) ktExceptionFilter(name, &fault);
    return false;
}

// The faults of a guard that runs again and again (a worker's pass): the first is reported as
// ktExceptionFilter reports it, the ones that follow within a minute are counted and reported once a minute
// with their count, so a host routine that faults on every pass cannot flood the log. Zero-filled: none yet.
// One thread only.
struct KtFaultSeries {
    uint32_t since;   // tick of the last report
    uint32_t repeats; // faults since then, not reported yet
    PlFault last;     // the latest of them
    bool open;        // a fault was reported, and the minute from `since` has not passed without one
};
void ktSeriesFault(KtFaultSeries* series, const char* guardName, const PlFault* fault);
// After a run that ended normally: reports the count of a minute that has passed.
void ktSeriesRan(KtFaultSeries* series, const char* guardName);

// ktGuard whose faults are counted in series.
template <class F> inline bool ktGuardSeries(const char* name, KtFaultSeries* series, F&& body) {
    PlFault fault{};
    if (plGuarded(body, &fault)) {
        if (series->open) ktSeriesRan(series, name);
        return true;
    }
    ktSeriesFault(series, name, &fault);
    return false;
}
