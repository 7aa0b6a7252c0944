/*
 * Converts between SYSTEMTIME fields and signed milliseconds since 1970 in plain integer
 * arithmetic. Both directions go through a day number: fields are checked, then turned into days
 * plus time of day, and milliseconds are clamped, then split the other way. The second direction
 * keeps the last date per thread, so calls that fall on the same day skip the calendar arithmetic.
 */
#include "platform/posix/calendar.h"

namespace emu {
namespace {

constexpr int64_t msPerDay = 86400000;

bool leap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int64_t y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Rounds toward minus infinity, where plain division rounds toward zero. Times before 1970 need
// this: -1 ms must become day -1 with 86399999 ms, not day 0 with a negative rest.
constexpr int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days from 1970-01-01; eras of 400 years (146097 days) starting on March 1st.
constexpr int64_t daysFromCivil(int64_t y, int m, int d) {
    // January and February count as the end of the year before, which puts the leap day last and
    // keeps the month formula free of leap years.
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    // 1970-01-01 gives year 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is
    // 719468, so the result is 0.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. On the era's last day, 146096, the final
    // term keeps the year at 399 instead of 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = (int)(doy - (153 * mp + 2) / 5 + 1);
    m = (int)(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

constexpr int minYear = 1601, maxYear = 30827;

} // namespace

bool systemTimeToMs(const PlSystemTime& in, int64_t& unixMs) {
    if (in.wYear < minYear || in.wYear > maxYear || in.wMonth < 1 || in.wMonth > 12) return false;
    // Needs the month check above, since daysInMonth indexes its table with the month. wDayOfWeek
    // is ignored.
    if (in.wDay < 1 || in.wDay > daysInMonth(in.wYear, in.wMonth)) return false;
    if (in.wHour > 23 || in.wMinute > 59 || in.wSecond > 59 || in.wMilliseconds > 999) return false;
    const int64_t days = daysFromCivil(in.wYear, in.wMonth, in.wDay);
    unixMs = days * msPerDay + ((in.wHour * 60 + in.wMinute) * 60 + in.wSecond) * 1000LL + in.wMilliseconds;
    return true;
}

PlSystemTime msToSystemTime(int64_t unixMs) {
    constexpr int64_t lowest = daysFromCivil(minYear, 1, 1) * msPerDay;
    constexpr int64_t highest = (daysFromCivil(maxYear + 1, 1, 1)) * msPerDay - 1;
    // The clock is read for every frame received, and its date changes once a day.
    struct Date {
        int64_t days;
        int64_t startMs; // of the day
        uint16_t year, month, day, dayOfWeek;
    };
    __attribute__((tls_model("initial-exec"))) static thread_local Date last{INT64_MIN, INT64_MIN, 0,
                                                                             0,         0,         0};
    uint32_t inDay;
    // A time before the cached day wraps to a huge value, so one comparison checks both ends of
    // the day.
    const uint64_t sinceStart = (uint64_t)unixMs - (uint64_t)last.startMs; // no overflow in unsigned
    if (last.startMs != INT64_MIN && sinceStart < (uint64_t)msPerDay) {
        inDay = (uint32_t)sinceStart; // the same day as the last time
    } else {
        if (unixMs < lowest) unixMs = lowest;
        if (unixMs > highest) unixMs = highest;
        const int64_t days = floorDiv(unixMs, msPerDay);
        inDay = (uint32_t)(unixMs - days * msPerDay);
        if (last.days != days) {
            int64_t y;
            int m, d;
            civilFromDays(days, y, m, d);
            // 1970-01-01 was a Thursday
            last = Date{days,        days * msPerDay, (uint16_t)y,
                        (uint16_t)m, (uint16_t)d,     (uint16_t)(days + 4 - floorDiv(days + 4, 7) * 7)};
        }
    }
    PlSystemTime out{};
    out.wYear = last.year;
    out.wMonth = last.month;
    out.wDay = last.day;
    out.wDayOfWeek = last.dayOfWeek;
    out.wHour = (uint16_t)(inDay / 3600000);
    out.wMinute = (uint16_t)(inDay / 60000 % 60);
    out.wSecond = (uint16_t)(inDay / 1000 % 60);
    out.wMilliseconds = (uint16_t)(inDay % 1000);
    return out;
}

} // namespace emu
