// Pieces of the reference host library that qvsRefReset puts back to their defaults.
#pragma once

#include <atomic>

namespace qvs {
#ifdef QVS_PLAIN_PATHS
// Built with the plain paths only: the fast ones are compiled out.
constexpr bool kPlainBuild = true;
constexpr bool plain() {
    return true;
}
#else
constexpr bool kPlainBuild = false;
// qvsRefSetPlain's choice, read on every call of the paths it switches.
extern std::atomic<bool> plainPaths;
inline bool plain() {
    return plainPaths.load(std::memory_order_relaxed);
}
#endif
// The calendar routines' faults to come (qvsRefFaultCalendar): calls left until the one that faults, 0 none.
// armed: either is set, one read on every call.
extern std::atomic<bool> calendarArmed;
extern std::atomic<int> mkFaultIn, sprintFaultIn;
// sprint_uxtime's one read: its plain path or a fault to come. Set again whenever either changes.
extern std::atomic<bool> calendarSlow;
void updateCalendarSlow();
// Counts the call down; faults when it is the one.
void calendarCall(std::atomic<int>& faultIn);
void resetCalendarFaults();

void resetSinks();
void resetCounter();
void resetExactTime();
void resetThreads();
} // namespace qvs
