// The uxtime scale: seconds since 1970-01-01 00:00:00 GMT in 32 bits. Every stamped item passes through
// here, so the conversions are plain day arithmetic in 32 bits: no loop over years, no formatting library
// (but on the plain path, qvsRefSetPlain or the QVS_PLAIN_PATHS build, which formats the text with
// snprintf and keeps no last minute).
#include "qvshare/parts.h"
#include "qvshare/qvshare_ref.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Every date of the 32-bit scale lies in 1970..2106: unsigned 32-bit arithmetic suffices, and division
// by constants becomes multiplication.
constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kDaysTo1970 = 719468; // from 0000-03-01

// Within 1970..2106 every fourth year is a leap year but 2100.
constexpr bool isLeap(uint32_t y) {
    return (y & 3) == 0 && y != 2100;
}

constexpr uint8_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr uint16_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Days from 1970-01-01 to a valid civil date of 1970..2106: the leap days before the year are counted
// by quarters of the years since 1969, less 2100's.
constexpr uint32_t daysFromCivil(uint32_t y, uint32_t m, uint32_t d) {
    const uint32_t years = y - 1970;
    return years * 365 + ((years + 1) >> 2) - (y > 2100) + kDaysBeforeMonth[m - 1] + (m > 2 && isLeap(y)) +
           d - 1;
}

struct Civil {
    uint32_t year, month, day;
};

// Years counted from March, centuries and years of a century found by multiplications (Euclidean affine
// functions), so no loop and no true division.
constexpr Civil civilFromDays(uint32_t days) {
    const uint32_t n1 = 4 * (days + kDaysTo1970) + 3;
    const uint32_t century = n1 / 146097;
    const uint32_t n2 = (n1 % 146097) | 3; // 4 * (day of the century) + 3
    const uint64_t p2 = UINT64_C(2939745) * n2;
    const uint32_t yearOfCentury = (uint32_t)(p2 >> 32);
    const uint32_t dayOfYear = (uint32_t)p2 / 2939745 / 4; // from March 1
    const uint32_t n3 = 2141 * dayOfYear + 197913;
    const uint32_t month = n3 >> 16;
    const uint32_t day = (n3 & 0xFFFF) / 2141 + 1;
    const bool nextYear = dayOfYear >= 306; // January or February
    return {100 * century + yearOfCentury + nextYear, nextYear ? month - 12 : month, day};
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(2000, 3, 1) == 11017);
static_assert(daysFromCivil(2106, 2, 7) == 49710);
static_assert(civilFromDays(11017).year == 2000 && civilFromDays(11017).month == 3);

constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                          "8081828384858687888990919293949596979899";

inline char* put2(char* out, uint32_t value) {
    memcpy(out, kPairs + 2 * value, 2);
    return out + 2;
}

// mk_uxtime's tables: for each year of the scale its first day and where its months start in the
// second table (day << 5 | 0 or 12), and for each month of a common and of a leap year its length and the
// days before it.
struct YearStarts {
    uint32_t entry[2106 - 1970 + 1];
};
constexpr YearStarts makeYearStarts() {
    YearStarts t{};
    for (uint32_t y = 1970; y <= 2106; ++y)
        t.entry[y - 1970] = daysFromCivil(y, 1, 1) << 5 | (isLeap(y) ? 12 : 0);
    return t;
}
constexpr YearStarts kYearStarts = makeYearStarts();
static_assert(kYearStarts.entry[2106 - 1970] >> 5 == 49673, "the first day of 2106");

struct Month {
    uint16_t before;
    uint16_t length;
};
struct Months {
    Month of[24]; // a common year's, then a leap year's
};
constexpr Months makeMonths() {
    Months t{};
    for (uint32_t leap = 0; leap < 2; ++leap)
        for (uint32_t m = 0; m < 12; ++m)
            t.of[12 * leap + m] = {(uint16_t)(kDaysBeforeMonth[m] + (leap && m > 1)),
                                   (uint16_t)(kMonthLengths[m] + (leap && m == 1))};
    return t;
}
constexpr Months kMonths = makeMonths();

// sprint_uxtime's tables: "DD.MM." for each day of a year counted from March 1 (the 366th is February
// 29), and "YYYY" for each year from 1968.
struct DayMonthTexts {
    char text[366][8];
};
constexpr DayMonthTexts makeDayMonthTexts() {
    DayMonthTexts t{};
    constexpr uint8_t kLengths[12] = {31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31, 29}; // March on
    uint32_t dayOfYear = 0;
    for (uint32_t m = 0; m < 12; ++m)
        for (uint32_t d = 1; d <= kLengths[m]; ++d, ++dayOfYear) {
            const uint32_t month = m < 10 ? m + 3 : m - 9;
            char* out = t.text[dayOfYear];
            out[0] = kPairs[2 * d], out[1] = kPairs[2 * d + 1], out[2] = '.';
            out[3] = kPairs[2 * month], out[4] = kPairs[2 * month + 1], out[5] = '.';
        }
    return t;
}
constexpr DayMonthTexts kDayMonthTexts = makeDayMonthTexts();

struct YearTexts {
    char text[2106 - 1968 + 1][4];
};
constexpr YearTexts makeYearTexts() {
    YearTexts t{};
    for (uint32_t y = 1968; y <= 2106; ++y) {
        char* out = t.text[y - 1968];
        out[0] = kPairs[2 * (y / 100)], out[1] = kPairs[2 * (y / 100) + 1];
        out[2] = kPairs[2 * (y % 100)], out[3] = kPairs[2 * (y % 100) + 1];
    }
    return t;
}
constexpr YearTexts kYearTexts = makeYearTexts();

// "DD.MM.YYYY " of a day of the scale. Years counted from 1968-03-01, every fourth ending on a February
// 29; from 2100-03-01 on one day more is counted, as if 2100 had its February 29.
inline void putDate(char* out, uint32_t days) {
    constexpr uint32_t kFrom1968March = 671, kMarch2100 = 47541;
    const uint32_t n = days + kFrom1968March + (days >= kMarch2100);
    const uint32_t years = (4 * n + 3) / 1461;
    const uint32_t dayOfYear = n - (365 * years + years / 4);
    const uint32_t year = years + (dayOfYear >= 306); // from 1968; January on: the next
    memcpy(out, kDayMonthTexts.text[dayOfYear], 8);
    memcpy(out + 6, kYearTexts.text[year], 4);
    out[10] = ' ';
}

// Stamps mostly share their minute: each thread keeps the text of the last one, "DD.MM.YYYY HH:MM:",
// its first second and its day. Constant initial values (the first minute of the scale): the access
// needs no initialisation check.
struct LastMinute {
    uint64_t start; // 64 bits: a second before it is no second in it, in the scale's last minute too
    uint32_t days;
    char text[16];
};
#ifdef __ELF__
__attribute__((tls_model("initial-exec"))) // a plain access instead of a call
#endif
thread_local LastMinute lastMinute = {
    0, 0, {'0', '1', '.', '0', '1', '.', '1', '9', '7', '0', ' ', '0', '0', ':', '0', '0'}};

// sprint_uxtime's plain path: every field found again and formatted by snprintf. Every field already
// lies in its range; the remainders tell the compiler so.
__attribute__((noinline, cold)) char* plainText(uint32_t seconds, char* buffer) {
    const uint32_t days = seconds / kSecondsPerDay;
    const Civil c = civilFromDays(days);
    const uint32_t rest = seconds - days * kSecondsPerDay;
    snprintf(buffer, 32, "%02u.%02u.%04u %02u:%02u:%02u", c.day % 100, c.month % 100, c.year % 10000,
             rest / 3600 % 100, rest / 60 % 60, rest % 60);
    return buffer;
}

// Out of line, uninstrumented and unoptimised, so that the faulting read stays where it is and a sanitizer
// does not report it before the processor faults.
#if defined(__clang__)
__attribute__((noinline, optnone, no_sanitize("address", "undefined", "thread")))
#else
__attribute__((noipa, no_sanitize("address", "undefined", "thread")))
#endif
int fault() {
    volatile uintptr_t address = 0x34;
    return *reinterpret_cast<volatile int*>(address);
}

// mk_uxtime from the tables alone, keeping no minute: the plain path, and 2106, the scale's last year,
// whose last seconds lie beyond it.
__attribute__((noinline)) uint32_t tableTime(int year, int month, int day, int hour, int minute, int second) {
    const uint32_t y = (uint32_t)year - 1970, m = (uint32_t)month - 1, d = (uint32_t)day - 1;
    if (y > 2106 - 1970 || m > 11 || (uint32_t)hour > 23 || (uint32_t)minute > 59 || (uint32_t)second > 59)
        return 0;
    const uint32_t start = kYearStarts.entry[y];
    const Month& mo = kMonths.of[(start & 31) + m];
    if (d >= mo.length) return 0;
    const uint64_t seconds = (uint64_t)((start >> 5) + mo.before + d) * kSecondsPerDay +
                             (uint32_t)(hour * 3600 + minute * 60 + second);
    return seconds > UINT32_MAX ? 0 : static_cast<uint32_t>(seconds);
}

// Stamps mostly share their minute: each thread keeps the last minute asked that lies in a year before
// 2106 (so that its every second is on the scale) and its first second. `seconds`: 60 when they are
// kept, 0 while a minute asked is found invalid. Constant initial values, the scale's first minute.
struct AskedMinute {
    int day, minute;
    uint32_t start; // between the arguments, so that they are kept by plain stores
    int hour, month;
    uint32_t seconds;
    int year;
};
#ifdef __ELF__
__attribute__((tls_model("initial-exec")))
#endif
thread_local AskedMinute askedMinute = {1, 0, 0, 0, 1, 60, 1970};

// mk_uxtime for a minute other than the last one asked. Out of line, so that the common path keeps no
// registers; the minute is kept while the arguments are at hand, and dropped when it is no date.
__attribute__((noinline)) uint32_t newMinuteTime(int year, int month, int day, int hour, int minute,
                                                 int second) {
    const uint32_t y = (uint32_t)year - 1970, m = (uint32_t)month - 1, d = (uint32_t)day - 1;
    if (y > 2106 - 1970 - 1 || m > 11 || (uint32_t)hour > 23 || (uint32_t)minute > 59 ||
        (uint32_t)second > 59)
        return y == 2106 - 1970 ? tableTime(year, month, day, hour, minute, second) : 0;
    AskedMinute& asked = askedMinute;
    asked.day = day;
    asked.minute = minute;
    asked.hour = hour;
    asked.month = month;
    asked.year = year;
    asked.seconds = 60;
    __asm__ volatile("" ::: "memory"); // stored now, while the arguments are in their registers
    const uint32_t start = kYearStarts.entry[y];
    const Month& mo = kMonths.of[(start & 31) + m];
    if (d >= mo.length) {
        asked.seconds = 0;
        return 0;
    }
    const uint32_t first =
        ((start >> 5) + mo.before + d) * kSecondsPerDay + (uint32_t)(hour * 3600 + minute * 60);
    asked.start = first;
    return first + (uint32_t)second;
}

__attribute__((always_inline)) inline uint32_t makeTime(int year, int month, int day, int hour, int minute,
                                                        int second) {
    const AskedMinute& asked = askedMinute;
    // The day first: what differs most from one minute asked to the next, when the minute does not.
    if (day == asked.day && minute == asked.minute && hour == asked.hour && month == asked.month &&
        year == asked.year && (uint32_t)second < asked.seconds)
        return asked.start + (uint32_t)second;
    return newMinuteTime(year, month, day, hour, minute, second);
}

// The text of a minute other than the last one into the thread's cache; gives the second in it.
__attribute__((always_inline)) inline uint32_t newMinute(uint32_t seconds, LastMinute& last) {
    const uint32_t days = seconds / kSecondsPerDay;
    if (days != last.days) {
        putDate(last.text, days);
        last.days = days;
    }
    const uint32_t rest = seconds - days * kSecondsPerDay;
    const uint32_t minutes = rest / 60;
    const uint32_t hour = minutes / 60;
    put2(last.text + 11, hour); // the ':' between stays
    put2(last.text + 14, minutes - 60 * hour);
    const uint32_t second = rest - 60 * minutes;
    last.start = seconds - second;
    return second;
}

__attribute__((always_inline)) inline char* timeText(uint32_t seconds, char* buffer) {
    LastMinute& last = lastMinute;
    uint64_t second = (uint64_t)seconds - last.start;
    if (second >= 60) second = newMinute(seconds, last);
    memcpy(buffer, last.text, sizeof last.text);
    // ":SS" and the zero as one word
    uint16_t pair;
    memcpy(&pair, kPairs + 2 * second, sizeof pair);
    const uint8_t tail[4] = {':', (uint8_t)pair, (uint8_t)(pair >> 8), 0};
    memcpy(buffer + sizeof last.text, tail, sizeof tail);
    return buffer;
}

// The plain path or a fault to come.
__attribute__((noinline, cold)) uint32_t slowMakeTime(int year, int month, int day, int hour, int minute,
                                                      int second) {
    if (qvs::calendarArmed.load()) qvs::calendarCall(qvs::mkFaultIn);
    if (qvs::plain()) return tableTime(year, month, day, hour, minute, second);
    return makeTime(year, month, day, hour, minute, second);
}

// The plain path or a fault to come.
__attribute__((noinline, cold)) char* slowTimeText(uint32_t seconds, char* buffer) {
    if (qvs::calendarArmed.load()) qvs::calendarCall(qvs::sprintFaultIn);
    if (!buffer) return nullptr;
    if (qvs::plain()) return plainText(seconds, buffer);
    return timeText(seconds, buffer);
}

} // namespace

std::atomic<bool> qvs::calendarArmed{false};
std::atomic<bool> qvs::calendarSlow{false};
std::atomic<int> qvs::mkFaultIn{0};
std::atomic<int> qvs::sprintFaultIn{0};

void qvs::calendarCall(std::atomic<int>& faultIn) {
    int left = faultIn.load();
    while (left > 0 && !faultIn.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) fault();
}

void qvs::updateCalendarSlow() {
    qvs::calendarSlow.store(qvs::plain() || qvs::calendarArmed.load());
}

void qvs::resetCalendarFaults() {
    qvsRefFaultCalendar(0, 0);
}

extern "C" {

QVS_API void qvsRefFaultCalendar(int mkCall, int sprintCall) {
    qvs::mkFaultIn.store(mkCall > 0 ? mkCall : 0);
    qvs::sprintFaultIn.store(sprintCall > 0 ? sprintCall : 0);
    qvs::calendarArmed.store(mkCall > 0 || sprintCall > 0);
    qvs::updateCalendarSlow();
}

QVS_API uint32_t HOST_QVS_CC mk_uxtime(int year, int month, int day, int hour, int minute, int second) {
    // Tail calls, so that the fast path stays a leaf.
    if (qvs::kPlainBuild || qvs::calendarSlow.load(std::memory_order_relaxed))
        return slowMakeTime(year, month, day, hour, minute, second);
    return makeTime(year, month, day, hour, minute, second);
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
    // Tail calls, so that the fast path stays a leaf.
    if (qvs::kPlainBuild || qvs::calendarSlow.load(std::memory_order_relaxed))
        return slowTimeText(seconds, buffer);
    if (!buffer) return nullptr;
    return timeText(seconds, buffer);
}

} // extern "C"
