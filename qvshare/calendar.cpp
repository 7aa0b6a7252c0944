// The uxtime scale: seconds since 1970-01-01 00:00:00 GMT in 32 bits. Every stamped item passes through
// here, so the conversions are plain day arithmetic: no loop over years, no formatting library.
#include "qvshare/qvshare_ref.h"

#include <cstdint>

namespace {

constexpr int64_t kSecondsPerDay = 86400;

constexpr bool isLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr int monthLength(int64_t y, int m) {
    constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : lengths[m - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian, years >= 1).
constexpr int64_t daysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = y / 400; // y >= 0 here
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    int year, month, day;
};

constexpr Civil civilFromDays(int64_t z) {
    z += 719468; // z >= 0 for every uxtime
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(2000, 3, 1) == 11017);
static_assert(civilFromDays(11017).year == 2000 && civilFromDays(11017).month == 3);

inline char* put2(char* out, int value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

} // namespace

extern "C" {

QVS_API uint32_t RQB_QVS_CC mk_uxtime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1970 || year > 2106 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return 0;
    if (day > monthLength(year, month)) return 0;
    const int64_t seconds =
        daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    return seconds > UINT32_MAX ? 0 : static_cast<uint32_t>(seconds);
}

QVS_API uint8_t RQB_QVS_CC parse_uxtime(uint32_t seconds, int* year, int* month, int* day, int* hour,
                                        int* minute, int* second) {
    const Civil c = civilFromDays(seconds / kSecondsPerDay);
    const uint32_t rest = static_cast<uint32_t>(seconds % kSecondsPerDay);
    if (year) *year = c.year;
    if (month) *month = c.month;
    if (day) *day = c.day;
    if (hour) *hour = static_cast<int>(rest / 3600);
    if (minute) *minute = static_cast<int>(rest / 60 % 60);
    if (second) *second = static_cast<int>(rest % 60);
    return 1;
}

// "DD.MM.YYYY HH:MM:SS"
QVS_API char* RQB_QVS_CC sprint_uxtime(uint32_t seconds, char* buffer) {
    if (!buffer) return nullptr;
    const Civil c = civilFromDays(seconds / kSecondsPerDay);
    const int rest = static_cast<int>(seconds % kSecondsPerDay);
    char* out = put2(buffer, c.day);
    *out++ = '.';
    out = put2(out, c.month);
    *out++ = '.';
    out = put2(out, c.year / 100);
    out = put2(out, c.year % 100);
    *out++ = ' ';
    out = put2(out, rest / 3600);
    *out++ = ':';
    out = put2(out, rest / 60 % 60);
    *out++ = ':';
    out = put2(out, rest % 60);
    *out = 0;
    return buffer;
}

} // extern "C"
