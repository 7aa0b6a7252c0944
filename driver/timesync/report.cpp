// The time corrector's diagnostic rows for the device node's data.
#include "timesync/tcor.h"

#include "host/diag/diag.h"
#include "host/qvs.h"
#include "host/records/records.h"

#include <atomic>
#include <inttypes.h>
#include <stdio.h>

namespace {
// Builds the time corrector's diagnostic rows one at a time and appends them to its port.
// tcorReport sets the order: nothing while corrTime is off, then validity and refused system
// steps, and the precise clock's rows only if pfcOn is set and the shared block was obtained. The
// running counters are loaded one by one, so values in the same row may come from different
// moments.
constexpr uint32_t kNoTrigCom = 0xFFFFFFFFu;

char* dateText(char* buffer, const PlSystemTime& t) {
    return tcorDateText(buffer, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

char validityChar(int32_t validity) {
    if (validity == 0) return '0';
    if (validity == 1) return '1';
    return '?';
}

void appendValidity(Tcor* tcor) {
    char object[40] = "";
    uint32_t tma = tcor->validityTma;
    // The packed address prints as 8, 8 and 16 bits: 0x01020003 gives (1:2:3). Zero leaves the
    // prefix empty.
    if (tma != 0)
        snprintf(object, sizeof object, "(%u:%u:%u) ", tma >> 24, (tma >> 16) & 0xFFu, tma & 0xFFFFu);
    // Written by the worker's validity check.
    const int32_t validity = tcorLoad(tcor->validity);
    char row[160];
    snprintf(row, sizeof row, "%s %s= %c", ktLang("*GPS: Time validity", "*GPS: Достоверность времени"),
             object, validityChar(validity));
    ktAppendText(tcor->port, row);
}

void appendCalibration(Tcor* tcor, volatile int64_t* block, uint64_t now) {
    // Counter before base, the reverse of the order in which pfcUpdate stores them, so a new
    // counter is not paired with an older base.
    uint64_t calibrated = static_cast<uint64_t>(qvsInterlockedRead64(block));
    int64_t base = qvsInterlockedRead64(block + 1);
    // A zero counter is taken as not calibrated yet, and there is nothing to measure from.
    if (calibrated == 0) return;
    char row[160];
    // Same digits as (elapsed * 1000) / freq, without the overflow of the product.
    snprintf(row, sizeof row, "*PFC: last pfc update = %" PRIu64 " ms ago",
             pfcCounterUs(now - calibrated, tcor->freq) / 1000);
    ktAppendText(tcor->port, row);
    snprintf(row, sizeof row, "*PFC: shift = %" PRId64 " mcs", base);
    ktAppendText(tcor->port, row);

    PlSystemTime system = {};
    plGetSystemTime(&system);
    PlSystemTime exact = {};
    const char* suffix = "";
    // The host's exact time is preferred; " (*)" marks a value worked out here from the shared
    // block. If that fails too, the struct is cleared, because pfcExactTime fills the milliseconds
    // before it can fail.
    if (!qvsGetExactSystemTime(&exact)) {
        suffix = " (*)";
        if (!pfcExactTime(tcor, &exact)) exact = PlSystemTime{};
    }
    char date[32];
    snprintf(row, sizeof row, "*PFC: system GMT = %s", dateText(date, system));
    ktAppendText(tcor->port, row);
    snprintf(row, sizeof row, "*PFC: exact  GMT = %s%s", dateText(date, exact), suffix);
    ktAppendText(tcor->port, row);
}
} // namespace

void tcorReport(Tcor* tcor) {
    volatile int64_t* block = pfcSharedBlock(tcor);
    if (!tcor->corrTime) return;
    appendValidity(tcor);

    char row[160];
    if (const uint32_t sysInconsistent = tcorLoad(tcor->sysInconsistent)) {
        snprintf(row, sizeof row, "*SYS: time inconsistent=%u", sysInconsistent);
        ktAppendText(tcor->port, row);
    }
    if (!tcor->pfcOn || !block) return;

    uint64_t now = 0;
    tscGetPC(&now);
    snprintf(row, sizeof row, "*PFC: freq = %" PRIu64, tcor->freq);
    ktAppendText(tcor->port, row);
    appendCalibration(tcor, block, now);

    // Read once: the receive path may reset the run to 0 meanwhile.
    const uint32_t ok = tcorLoad(tcor->ok);
    // The mean over the current run of consistent packets: a dSum of 900 with ok at 3 gives 300.
    // An empty run gives 0 instead of dividing by zero.
    const int64_t dAverage = ok != 0 ? tcorLoad(tcor->dSum) / static_cast<int64_t>(ok) : 0;
    char portText[32] = "";
    if (tcor->trigCom != kNoTrigCom) {
        if (tcor->hCom == nullptr || tcor->hCom == PL_INVALID_HANDLE)
            snprintf(portText, sizeof portText, ", com=err!");
        else
            snprintf(portText, sizeof portText, ", com=%u", tcor->trigCom);
    }
    snprintf(row, sizeof row, "*PFC: d=%" PRId64 " mcs, d_av=%" PRId64 " mcs ,ok=%u, bad=%u%s",
             tcorLoad(tcor->d), dAverage, ok, tcorLoad(tcor->bad), portText);
    ktAppendText(tcor->port, row);
    snprintf(row, sizeof row, "*PFC: ok total=%u, bad total=%u", tcorLoad(tcor->okTotal),
             tcorLoad(tcor->badTotal));
    ktAppendText(tcor->port, row);
    // Refused calibrations since the last accepted one; at zero the row is left out.
    if (const uint32_t pfcInconsistent = tcorLoad(tcor->pfcInconsistent)) {
        snprintf(row, sizeof row, "*PFC: time inconsistent=%u", pfcInconsistent);
        ktAppendText(tcor->port, row);
    }
}
