#include "pc_clock.h"
#include "tap.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/posix/emu.h"
#endif

namespace tmhost {

namespace {
std::atomic<int64_t> advancedMs{0};
} // namespace

#ifdef _WIN32

namespace {

int64_t machineClockMs() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    uint64_t t = uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime; // 100 ns since 1601
    return int64_t(t / 10000) - 11644473600000LL;
}

// The bench host's PC clock: the machine's plus an offset, or standing still once set.
std::mutex clockMutex;
bool frozen = false;
int64_t value = 0; // frozen: the time; else the offset to the machine's clock

} // namespace

int64_t pcClockMs() {
    std::lock_guard<std::mutex> lock(clockMutex);
    return frozen ? value : machineClockMs() + value;
}

void setPcClockMs(int64_t unixMs) {
    std::lock_guard<std::mutex> lock(clockMutex);
    frozen = true;
    value = unixMs;
}

void advanceDriverClocks(int64_t ms) {
    if (!pcClockServesDriver()) return;
    std::lock_guard<std::mutex> lock(clockMutex);
    value += ms;
    advancedMs += ms;
}

uint32_t pcClockSetCalls() {
    return 0;
}

bool pcClockServesDriver() {
    return false;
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
    static const steady_clock::time_point start = steady_clock::now();
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

namespace {

struct Civil {
    int year, month, day, hour, minute, second, ms;
};

Civil civil(int64_t unixMs) {
    int64_t days = unixMs >= 0 ? unixMs / 86400000 : (unixMs - 86399999) / 86400000;
    int64_t rest = unixMs - days * 86400000;
    // Civil date of a day count (proleptic Gregorian).
    int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097, yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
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
