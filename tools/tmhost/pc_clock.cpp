/*
 * Forwards reads, settings and advances of the driver's clocks to the bench clock on Windows and
 * to the emulated machine elsewhere, and keeps a total of the advances. Beside these it offers a
 * steady run clock that such changes do not touch, and turns millisecond times into date text.
 */
#include "pc_clock.h"
#include "tap.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include "bench_clock.h"
#else
#include "platform/posix/emu.h"
#endif

namespace tmhost {

namespace {
// Sums the advances only; setting the PC clock leaves it alone. Atomic, so it can be read without
// a lock.
std::atomic<int64_t> advancedMs{0};
} // namespace

#ifdef _WIN32

// The bench clock (bench_clock_win32.cpp); with --allow-clock the machine's own, which nothing here moves.
int64_t pcClockMs() {
    return benchClockMs();
}

void setPcClockMs(int64_t unixMs) {
    benchSetClockMs(unixMs);
}

void advanceDriverClocks(int64_t ms) {
    // Returns before the total is touched, so that it counts only advances that were really made.
    if (!pcClockServesDriver()) return;
    benchAdvanceClockMs(ms);
    advanceTickMs(ms);
    advancedMs += ms;
}

uint32_t pcClockSetCalls() {
    return benchSetCalls();
}

bool pcClockServesDriver() {
    return !realClock();
}

#else

int64_t pcClockMs() {
    return emuClockMs();
}

void setPcClockMs(int64_t unixMs) {
    emuSetClockMs(unixMs);
}

void advanceDriverClocks(int64_t ms) {
    emuAdvanceClockMs(ms);
    emuAdvanceTick(uint32_t(ms));
    advancedMs += ms;
}

uint32_t pcClockSetCalls() {
    return emuSetSystemTimeCalls();
}

bool pcClockServesDriver() {
    return true;
}

#endif

int64_t driverClocksAdvancedMs() {
    return advancedMs;
}

int64_t runClockMs() {
    using namespace std::chrono;
    // Set on the first call, so the count starts there.
    static const steady_clock::time_point start = steady_clock::now();
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

namespace {

struct Civil {
    int year, month, day, hour, minute, second, ms;
};

Civil civil(int64_t unixMs) {
    // Rounds down for times before 1970 too: -1 ms gives day -1 with 86399999 ms left, which is
    // 23:59:59.999 on 31 December 1969.
    int64_t days = unixMs >= 0 ? unixMs / 86400000 : (unixMs - 86399999) / 86400000;
    int64_t rest = unixMs - days * 86400000;
    // Civil date of a day count (proleptic Gregorian).
    int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097, yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Years are counted from March here, which puts the leap day last. Day 0 gives doy 306 and mp
    // 10, so day 1, month 1, and the year goes up by one to 1970.
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2);
    return {int(year),
            int(month),
            int(day),
            int(rest / 3600000),
            int(rest / 60000 % 60),
            int(rest / 1000 % 60),
            int(rest % 1000)};
}

std::string civilText(int64_t unixMs, bool iso) {
    Civil c = civil(unixMs);
    char text[48];
    if (iso)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
    else
        std::snprintf(text, sizeof text, "%02d.%02d.%04d", c.day, c.month, c.year);
    // Both date forms take 10 characters for years 0 to 9999, so the time starts on the date's
    // terminating null.
    std::snprintf(text + 10, sizeof text - 10, " %02d:%02d:%02d.%03d", c.hour, c.minute, c.second, c.ms);
    return text;
}

} // namespace

std::string dateText(int64_t unixMs) {
    return civilText(unixMs, false);
}

std::string isoText(int64_t unixMs) {
    return civilText(unixMs, true);
}

} // namespace tmhost
