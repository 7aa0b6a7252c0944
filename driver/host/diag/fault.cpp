// Report of a fault caught by a named guard, and of the faults of a guard that runs again and again.
#include "host/diag/format.h"
#include "host/diag/guard.h"

#include <inttypes.h>
#include <stdio.h>

namespace {
constexpr uint32_t kRepeatReportMs = 60000;

// "Read failure of address ..." for an access violation, empty for any other code.
void faultDetail(const PlFault& f, char (&detail)[100]) {
    detail[0] = 0;
    if (f.code == PL_FAULT_ACCESS_VIOLATION)
        snprintf(detail, sizeof detail, "%s failure of address %08" PRIXPTR, f.write ? "Write" : "Read",
                 f.address);
}

constexpr size_t kReportSize = 256;
const char* reportText(char (&text)[kReportSize], const char* guardName, const PlFault* fault) {
    PlFault f{};
    if (fault) f = *fault;
    char detail[100];
    faultDetail(f, detail);
    snprintf(text, sizeof text, "EXCEPTION FILTER - %s(): Exception %08X at %08" PRIXPTR " %s \n",
             guardName ? guardName : "", (unsigned)f.code, f.pc, detail);
    return text;
}

void reportRepeats(KtFaultSeries* series, const char* guardName, uint32_t now) {
    char detail[100];
    faultDetail(series->last, detail);
    ktErrorf(
        nullptr,
        ktLang(
            "EXCEPTION FILTER - %s(): repeated faults: %u in %u s, the last: Exception %08X at %08" PRIXPTR
            " %s \n",
            "EXCEPTION FILTER - %s(): повторных сбоев: %u за %u с, последний: Exception %08X at %08" PRIXPTR
            " %s \n"),
        guardName ? guardName : "", (unsigned)series->repeats, (unsigned)((now - series->since) / 1000),
        (unsigned)series->last.code, series->last.pc, detail);
    series->since = now;
    series->repeats = 0;
}
} // namespace

void ktExceptionFilter(const char* guardName, const PlFault* fault) {
    char text[kReportSize];
    ktErrorf(nullptr, "%s", reportText(text, guardName, fault));
}

void ktExceptionFilterAt(int level, const char* guardName, const PlFault* fault) {
    char text[kReportSize];
    ktLogf(level, "%s", reportText(text, guardName, fault));
}

void ktSeriesFault(KtFaultSeries* series, const char* guardName, const PlFault* fault) {
    const uint32_t now = plTickCount();
    if (!series->open) {
        ktExceptionFilter(guardName, fault);
        series->open = true;
        series->since = now;
        series->repeats = 0;
        return;
    }
    ++series->repeats;
    if (fault) series->last = *fault;
    if (now - series->since >= kRepeatReportMs) reportRepeats(series, guardName, now);
}

void ktSeriesRan(KtFaultSeries* series, const char* guardName) {
    const uint32_t now = plTickCount();
    if (now - series->since < kRepeatReportMs) return;
    if (series->repeats)
        reportRepeats(series, guardName, now);
    else
        series->open = false; // a quiet minute: the next fault is reported at once
}
