// A device time received: trace it, calibrate the precise clock, decide on the system clock.
#include "timesync/clock_policy.h"
#include "timesync/tcor.h"

#include "host/diag/diag.h"
#include "host/qvs.h"

#include <stdio.h>

namespace {
// The texts print each value from its low 32 bits.
int32_t low32(int64_t v) {
    // Going through unsigned drops the high half: 4294967297 becomes 1. Differences of 2^31 ms or
    // more, about 24.8 days, therefore print wrapped, while the decision itself uses all 64 bits.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
} // namespace

// Every text is traced on the port; the second sink depends on the flags. An important text still
// goes to the debug output when useLog is off.
void tcorMessage(Tcor* tcor, const char* text, bool important) {
    char trace[512];
    snprintf(trace, sizeof trace, "• %s", text);
    ktTrace(tcor->port, tcor->addr, 0, nullptr, 0, trace);
    if (important && tcor->useLog)
        ktMessagef(tcor->addr, "%s\n", text);
    else
        ktDebugf(tcor->addr, "%s\n", text);
}

// Returns 0 only when correction is off, and 1 otherwise, even for a time that cannot be parsed.
int tcorGotTime(Tcor* tcor, uint32_t seconds, uint16_t ms, const uint8_t* frame, uint32_t frameLen) {
    if (!tcor->corrTime) return 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // A time without a valid date touches neither clock nor their history, so the next good packet
    // is compared with the last good one.
    if (!parse_uxtime(seconds, &year, &month, &day, &hour, &minute, &second)) {
        if (frameLen != 0)
            ktTrace(tcor->port, tcor->addr, 0, frame, frameLen, ktLang("TIME < ??? >", "ВРЕМЯ < ??? >"));
        return 1;
    }
    // Runs before the formatting and tracing below, because it reads the counter itself and any
    // delay ahead of that would count as drift against the device time.
    pfcUpdate(tcor, seconds, ms);
    char date[32];
    char text[128];
    snprintf(text, sizeof text, "%s < %s >", ktLang("TIME GMT", "ВРЕМЯ Гринвич"),
             tcorDateText(date, year, month, day, hour, minute, second, ms));
    ktTrace(tcor->port, tcor->addr, 0, frame, frameLen, text);
    sysClockCorrect(tcor, seconds, ms, year, month, day, hour, minute, second);
    return 1;
}

// The one place where a clock decision, and what came of it, turns into a message.
void tcorClockMessage(Tcor* tcor, TcorClockOutcome outcome, const TcorClockDecision& d) {
    char text[512];
    switch (outcome) {
    case TcorClockOutcome::FirstPacket:
        tcorMessage(tcor,
                    ktLang("SYSTIME: First packet received. Correction not made.",
                           "SYSTIME: Первый принятый пакет. Коррекция производиться не будет."),
                    false);
        return;
    case TcorClockOutcome::Unstable:
        snprintf(
            text, sizeof text, "%s (dif=%d, sys_dif=%d, gps_dif=%d, dif_dif=%u)",
            ktLang("SYSTIME: Packet delayed or timestamps not stable. Correction not made.",
                   "SYSTIME: Задержка пакета или поправки нестабильны. Коррекция производиться не будет."),
            low32(d.dif), low32(d.sysDif), low32(d.gpsDif), static_cast<uint32_t>(low32(d.difDif)));
        tcorMessage(tcor, text, d.important);
        return;
    case TcorClockOutcome::WithinTolerance:
        // Both language formats take the limit and then the difference, so a translation must keep
        // that order. A dif of -7 prints as "less than 20 ms (-7)".
        snprintf(
            text, sizeof text,
            ktLang(
                "SYSTIME: Time difference less than %d ms (%d). Correction not made.",
                "SYSTIME: Различие времени с источником менее %d мс (%d). Коррекция производиться не будет."),
            static_cast<int>(TCOR_TOLERANCE_MS), low32(d.dif));
        tcorMessage(tcor, text, false);
        return;
    case TcorClockOutcome::TooBig:
        // The English text starts the word with a Cyrillic capital Es; the Russian one lacks "(".
        snprintf(text, sizeof text,
                 ktLang("SYSTIME: Сorrection value is too big (%d ms). Time not changed.",
                        "SYSTIME: Величина коррекции слишком велика %d мс). Время не изменено."),
                 low32(d.dif));
        tcorMessage(tcor, text, false);
        return;
    case TcorClockOutcome::Corrected:
        // The sign is turned round to show how the clock moved: a system clock 1500 ms ahead has
        // dif = 1500 and is reported as -1500.
        snprintf(text, sizeof text,
                 ktLang("SYSTIME: Time correction made (%d ms).",
                        "SYSTIME: Произведена коррекция времени (%d мс)."),
                 low32(-d.dif));
        tcorMessage(tcor, text, true);
        return;
    case TcorClockOutcome::Failed:
        tcorMessage(tcor, ktLang("SYSTIME: Cannot correct time!", "SYSTIME: Ошибка коррекции времени!"),
                    true);
        return;
    }
}

void sysClockCorrect(Tcor* tcor, uint32_t seconds, uint16_t ms, int year, int month, int day, int hour,
                     int minute, int second) {
    PlSystemTime st = {};
    plGetSystemTime(&st);
    uint32_t sysSeconds = mk_uxtime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    // Zero means the conversion failed; leaving here keeps the history of the previous packet
    // intact.
    if (sysSeconds == 0) {
        tcorMessage(
            tcor, ktLang("SYSTIME: Cannot get system time!", "SYSTIME: Ошибка получения системного времени!"),
            true);
        return;
    }
    const int64_t gps = static_cast<int64_t>(seconds) * 1000 + ms % 1000;
    const int64_t sys = static_cast<int64_t>(sysSeconds) * 1000 + st.wMilliseconds % 1000;
    // Example: with the last pair at device 10000 and system 10100, a packet at 11000 and 11105
    // gives advances of 1000 and 1005. Their gap of 5 is within 16, so the clocks are stable; dif
    // = 105 is over the tolerance and under a large step, so the verdict is Correct.
    const TcorClockDecision d = tcorDecideClock(gps, sys, {tcor->lastGpsMs, tcor->lastSysMs, tcor->sysGuard});
    // Every packet is the next one's reference, whatever is decided.
    tcor->lastGpsMs = gps;
    tcor->lastSysMs = sys;
    // Differs from the old value only when a step of 1000 ms or more was let through.
    tcor->sysGuard = d.sysGuard;

    switch (d.verdict) {
    case TcorClockVerdict::FirstPacket:
        tcorClockMessage(tcor, TcorClockOutcome::FirstPacket, d);
        return;
    case TcorClockVerdict::Unstable:
        tcorClockMessage(tcor, TcorClockOutcome::Unstable, d);
        return;
    case TcorClockVerdict::WithinTolerance:
        // Agreement confirms the time just as a successful correction does; the first, unstable,
        // refused and failed cases do not.
        tcorConfirm(tcor);
        tcorClockMessage(tcor, TcorClockOutcome::WithinTolerance, d);
        return;
    case TcorClockVerdict::TooBig:
        // Adds up refusals until a Correct verdict clears the count; unstable or agreeing packets
        // in between leave it alone.
        tcorAdd(tcor->sysInconsistent, 1u);
        tcorClockMessage(tcor, TcorClockOutcome::TooBig, d);
        return;
    case TcorClockVerdict::Correct:
        break;
    }
    tcorStore(tcor->sysInconsistent, 0u);
    // The milliseconds the decision used: a count of 1000 or more is no valid clock field.
    if (!ktSetLocalTime(year, month, day, hour, minute, second, ms % 1000)) {
        tcorClockMessage(tcor, TcorClockOutcome::Failed, d);
        return;
    }
    tcorConfirm(tcor);
    // The next packet is measured against the clock as it now runs.
    uint16_t nowMs = 0;
    uint32_t nowSeconds = uxgmtime_ms(&nowMs);
    // Without this, after a correction of -1500 ms a packet one second later would show the system
    // clock advancing by -500 against 1000, and the gap of 1500 would be judged unstable.
    tcor->lastSysMs = static_cast<int64_t>(nowSeconds) * 1000 + nowMs % 1000;
    tcorClockMessage(tcor, TcorClockOutcome::Corrected, d);
}
