// The uxtime scale: seconds since 1970-01-01 00:00:00 GMT in 32 bits. Every stamped item passes through
// here, so the conversions are plain day arithmetic in 32 bits: no loop over years, no formatting library.
#include "qvshare/qvshare_ref.h"

#include <cstdint>

namespace {

// Every date of the 32-bit scale lies in 1970..2106: unsigned 32-bit arithmetic suffices, and division
// by constants becomes multiplication.
constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kDaysTo1970 = 719468; // from 0000-03-01

constexpr bool isLeap(uint32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr uint32_t monthLength(uint32_t y, uint32_t m) {
    constexpr uint8_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : lengths[m - 1];
}

// Days from 1970-01-01 to a civil date of 1970..2106 (proleptic Gregorian); years counted from March.
constexpr uint32_t daysFromCivil(uint32_t y, uint32_t m, uint32_t d) {
    y -= m <= 2;
    const uint32_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    return y * 365 + y / 4 - y / 100 + y / 400 + doy - kDaysTo1970;
}

struct Civil {
    uint32_t year, month, day;
};

constexpr Civil civilFromDays(uint32_t z) {
    z += kDaysTo1970;
    const uint32_t era = z / 146097;
    const uint32_t doe = z - era * 146097;
    const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const uint32_t mp = (5 * doy + 2) / 153;
    const uint32_t d = doy - (153 * mp + 2) / 5 + 1;
    const uint32_t m = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (m <= 2), m, d};
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(2000, 3, 1) == 11017);
static_assert(daysFromCivil(2106, 2, 7) == 49710);
static_assert(civilFromDays(11017).year == 2000 && civilFromDays(11017).month == 3);

constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                          "8081828384858687888990919293949596979899";

inline char* put2(char* out, uint32_t value) {
    out[0] = kPairs[2 * value];
    out[1] = kPairs[2 * value + 1];
    return out + 2;
}

} // namespace

extern "C" {

QVS_API uint32_t HOST_QVS_CC mk_uxtime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1970 || year > 2106 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return 0;
    if ((uint32_t)day > monthLength((uint32_t)year, (uint32_t)month)) return 0;
    const uint64_t seconds =
        (uint64_t)daysFromCivil((uint32_t)year, (uint32_t)month, (uint32_t)day) * kSecondsPerDay +
        (uint32_t)(hour * 3600 + minute * 60 + second);
    return seconds > UINT32_MAX ? 0 : static_cast<uint32_t>(seconds);
}

QVS_API uint8_t HOST_QVS_CC parse_uxtime(uint32_t seconds, int* year, int* month, int* day, int* hour,
                                         int* minute, int* second) {
    const Civil c = civilFromDays(seconds / kSecondsPerDay);
    const uint32_t rest = static_cast<uint32_t>(seconds % kSecondsPerDay);
    if (year) *year = static_cast<int>(c.year);
    if (month) *month = static_cast<int>(c.month);
    if (day) *day = static_cast<int>(c.day);
    if (hour) *hour = static_cast<int>(rest / 3600);
    if (minute) *minute = static_cast<int>(rest / 60 % 60);
    if (second) *second = static_cast<int>(rest % 60);
    return 1;
}

// "DD.MM.YYYY HH:MM:SS"
QVS_API char* HOST_QVS_CC sprint_uxtime(uint32_t seconds, char* buffer) {
    if (!buffer) return nullptr;
    const Civil c = civilFromDays(seconds / kSecondsPerDay);
    const uint32_t rest = seconds % kSecondsPerDay;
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
