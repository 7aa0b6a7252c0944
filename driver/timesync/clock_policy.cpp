// The system clock decision, with no clock, message or record touched.
#include "timesync/clock_policy.h"
#include "timesync/tcor.h"

namespace {
int64_t magnitude(int64_t v) {
    return v < 0 ? -v : v;
}
} // namespace

TcorClockDecision tcorDecideClock(int64_t gpsMs, int64_t sysMs, const TcorClockHistory& history) noexcept {
    TcorClockDecision d{};
    d.dif = sysMs - gpsMs;
    d.sysGuard = history.sysGuard;
    // A single packet may have been delayed any amount.
    if (history.lastGpsMs == 0) {
        d.verdict = TcorClockVerdict::FirstPacket;
        return d;
    }
    d.sysDif = sysMs - history.lastSysMs;
    d.gpsDif = gpsMs - history.lastGpsMs;
    d.difDif = magnitude(d.sysDif - d.gpsDif);
    if (d.difDif > TCOR_STABLE_MS) {
        d.verdict = TcorClockVerdict::Unstable;
        d.important = d.difDif >= TCOR_IMPORTANT_DELAY_MS;
        return d;
    }
    if (magnitude(d.dif) < TCOR_TOLERANCE_MS) {
        d.verdict = TcorClockVerdict::WithinTolerance;
        return d;
    }
    d.verdict =
        tcorStepGuard(&d.sysGuard, gpsMs, sysMs) ? TcorClockVerdict::Correct : TcorClockVerdict::TooBig;
    return d;
}
