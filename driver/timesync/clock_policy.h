// The system clock policy as a pure decision: a device time, the system time and the corrector's history
// in, what to do and the numbers behind it out. sysClockCorrect carries it out and speaks of it.
#pragma once

#include <stdint.h>

enum class TcorClockVerdict : uint8_t {
    FirstPacket,     // nothing to compare with yet: no correction on a device's first time
    Unstable,        // the two clocks did not advance alike since the last time: delayed or jittery
    WithinTolerance, // the clocks agree well enough: confirmed, not corrected
    TooBig,          // a large step too soon after the last one: refused
    Correct,         // set the system clock to the device time
};

// What carrying out a decision came to, as messages and the bench host's time view name it.
enum class TcorClockOutcome : uint8_t { FirstPacket, Unstable, WithinTolerance, TooBig, Corrected, Failed };

// The corrector's memory of the previous time (Tcor's fields of the same names).
struct TcorClockHistory {
    int64_t lastGpsMs; // device time of the previous packet, 0 before the first
    int64_t lastSysMs; // system time when it came (after a correction: the corrected clock)
    int64_t sysGuard;  // system time before the last large step, 0 before the first
};

struct TcorClockDecision {
    TcorClockVerdict verdict;
    int64_t dif;      // system minus device, ms: positive when the system clock is ahead
    int64_t sysDif;   // how far the system clock advanced since the previous packet (not FirstPacket)
    int64_t gpsDif;   // how far the device time advanced (not FirstPacket)
    int64_t difDif;   // |sysDif - gpsDif|: how unevenly they advanced (not FirstPacket)
    bool important;   // worth the information sink (Unstable by 32 ms or more)
    int64_t sysGuard; // the large-step guard after this decision
};

enum : int64_t {
    TCOR_TOLERANCE_MS = 20,       // a smaller difference is left alone
    TCOR_STABLE_MS = 16,          // a larger uneven advance is instability
    TCOR_IMPORTANT_DELAY_MS = 32, // from here instability is worth reporting
};

// gpsMs, sysMs: device and system time in ms (seconds * 1000 + ms mod 1000).
TcorClockDecision tcorDecideClock(int64_t gpsMs, int64_t sysMs, const TcorClockHistory& history) noexcept;
