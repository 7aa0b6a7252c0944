// The time corrector every device embeds: validity check, system clock correction, precise clock and
// its status report.
#pragma once

#include "host/channel/channel.h"
#include "timesync/clock_policy.h"

#include <atomic>

struct Tcor {
    PortBase* port;              // the owning port: traces, rows and records go through it
    const DevAddr* addr;         // the owning device's path: the node of its messages and traces
    uint8_t pfcOn;               // 1 when the precise clock may be used (decided at setup)
    volatile int64_t* pfcShared; // host's precise-clock block: counter at 0, base at 8; null until first use
    uint64_t freq;               // performance-counter counts per second
    uint64_t lastDevUs;          // device time of the previous time packet, us (precise clock)
    uint64_t lastPc;             // performance counter taken at the previous time packet
    // The counters the status rows show (tcorCount): the receive path writes them as the tree reads them.
    uint32_t ok;             // consecutive time packets consistent with the counter
    uint32_t bad;            // consecutive inconsistent ones
    uint32_t okTotal;        // consistent time packets since creation
    uint32_t badTotal;       // inconsistent ones since creation
    alignas(8) int64_t d;    // deviation of the counter found at the last time packet, us
    alignas(8) int64_t dSum; // sum of the deviations over the current run of consistent packets, us
    uint8_t corrTime;        // time correction on (setting CorrTime; needs administrator rights)
    uint8_t useLog;          // important clock messages go to the information sink (setting UseLog)
    uint32_t trigCom;        // number of the trigger serial port, 0xFFFFFFFF none (setting TrigCom)
    PlHandle hCom;           // trigger port: 0 never opened, PL_INVALID_HANDLE failed
    int64_t lastGpsMs;       // device time of the previous time packet, ms; 0 before the first
    int64_t lastSysMs;       // system time at the previous time packet (after a step: the clock stepped)
    uint32_t lastCheckTick;  // tick of the last validity check
    uint32_t validityTma;    // object of the time-valid status, 0 not published (TimeValidityStatus)
    volatile uint32_t lastGoodTick; // tick the clock was last found right or corrected; interlocked
    int32_t validity;               // last validity check: -1 unknown, 0 not valid, 1 valid
    int64_t sysGuard;               // system clock before its last large step, ms; 0 none yet
    uint32_t sysInconsistent;       // consecutive large system-clock steps refused (tcorCount)
    int64_t pfcGuard;               // precise clock before its last large step, ms; 0 none yet
    uint32_t pfcInconsistent;       // consecutive large precise-clock steps refused (tcorCount)
};

// A counter of the status rows, read and written whole (64 bits too, in the 32-bit DLL: no torn sum).
template <class T> inline T tcorLoad(const T& counter) {
    static_assert(std::atomic_ref<T>::is_always_lock_free);
    return std::atomic_ref<T>(const_cast<T&>(counter)).load(std::memory_order_relaxed);
}
template <class T> inline void tcorStore(T& counter, T value) {
    std::atomic_ref<T>(counter).store(value, std::memory_order_relaxed);
}
// Only the receive path writes: a load and a store, no locked operation.
template <class T> inline void tcorAdd(T& counter, T add) {
    tcorStore(counter, T(tcorLoad(counter) + add));
}

// Configuration keys of one device kind.
struct TcorKeys {
    const char* corrTime;
    const char* useLog;
    const char* trigCom;
    const char* timeValidityStatus;
    int validityMaxChars; // 511 KORVEN-IP-T, 127 RQ-BUS
};
extern const TcorKeys tcorXaltKeys;
extern const TcorKeys tcorRqbKeys;

// Initial values; creationTick is the tick taken when creation of the device began.
void tcorInit(Tcor* tcor, PortBase* port, const DevAddr* addr, uint32_t creationTick);
void tcorSetup(Tcor* tcor, void* node, const TcorKeys* keys);
void tcorTick(Tcor* tcor);
void tcorConfirm(Tcor* tcor);
void setTrigLine(PlHandle com, bool raise);
void tcorRelease(Tcor* tcor);
bool isAdministrator();

// A device time: 0 when correction is off (not consumed), 1 otherwise.
int tcorGotTime(Tcor* tcor, uint32_t seconds, uint16_t ms, const uint8_t* frame, uint32_t frameLen);
void sysClockCorrect(Tcor* tcor, uint32_t seconds, uint16_t ms, int year, int month, int day, int hour,
                     int minute, int second);
bool tcorStepGuard(int64_t* record, int64_t deviceMs, int64_t localMs); // true: accept
void tcorMessage(Tcor* tcor, const char* text, bool important);
void tcorClockMessage(Tcor* tcor, TcorClockOutcome outcome, const TcorClockDecision& decision);
bool ktSetLocalTime(int year, int month, int day, int hour, int minute, int second, int ms);
bool ktEnablePrivilege(const char* name);

volatile int64_t* pfcSharedBlock(Tcor* tcor);
void pfcUpdate(Tcor* tcor, uint32_t seconds, uint16_t ms);
uint64_t pfcCounterUs(uint64_t counter, uint64_t freq); // overflow-free counter conversion
int64_t pfcNowUs(volatile int64_t* block, uint64_t freq);
bool pfcExactTime(Tcor* tcor, PlSystemTime* out);

void tcorReport(Tcor* tcor);

// "%02u.%02u.%04u %02u:%02u:%02u.%03u"; buffer of at least 32 bytes.
char* tcorDateText(char* buffer, int year, int month, int day, int hour, int minute, int second, unsigned ms);
