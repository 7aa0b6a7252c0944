/*
 * Checks the conversions between calendar fields, 32-bit seconds since 1 January 1970 and text of
 * the form "15.03.2024 12:45:10". Tables of known instants pin down mk_uxtime, parse_uxtime and
 * sprint_uxtime, and sweeps over the whole scale compare them with a plain day count or with each
 * other. The scale ends at 4294967295, which is 7 February 2106, 06:28:15; mk_uxtime answers 0 for
 * what lies outside it or is no valid date. Because a thread remembers its last conversion, the
 * tests of sequences run in new threads, and the order of their cases matters.
 */
#include "qvshare/qvshare_ref.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A date and time with the seconds it stands for. In the table of successive conversions, 0
// seconds also marks a date that must be refused.
struct Instant {
    int year, month, day, hour, minute, second;
    uint32_t seconds;
};

// The table leaves out second 0, which mk_uxtime also gives for a refusal. The rows of 2100 are
// one day apart, 4107542400 - 4107456000 = 86400, as that year has no 29 February. The row of 2038
// is 2 to the power 31, the first value a signed 32-bit count cannot hold.
const Instant kInstants[] = {
    {1970, 1, 1, 0, 0, 1, 1u},
    {1970, 1, 2, 0, 0, 0, 86400u},
    {1972, 2, 29, 23, 59, 59, 68255999u},
    {2000, 2, 29, 12, 0, 0, 951825600u},
    {2000, 3, 1, 0, 0, 0, 951868800u},
    {2024, 3, 15, 12, 45, 10, 1710506710u},
    {2024, 12, 31, 23, 59, 59, 1735689599u},
    {2038, 1, 19, 3, 14, 8, 2147483648u},
    {2100, 2, 28, 0, 0, 0, 4107456000u},
    {2100, 3, 1, 0, 0, 0, 4107542400u},
    {2106, 2, 7, 6, 28, 15, 4294967295u},
};

TEST(Calendar, MakeKnownInstants) {
    for (const Instant& i : kInstants)
        EXPECT_EQ(mk_uxtime(i.year, i.month, i.day, i.hour, i.minute, i.second), i.seconds) << i.seconds;
}

TEST(Calendar, ParseKnownInstants) {
    for (const Instant& i : kInstants) {
        // No field can be -1, so an output that was never written shows up in the comparison.
        int y = -1, mo = -1, d = -1, h = -1, mi = -1, s = -1;
        ASSERT_NE(parse_uxtime(i.seconds, &y, &mo, &d, &h, &mi, &s), 0);
        EXPECT_EQ(y, i.year) << i.seconds;
        EXPECT_EQ(mo, i.month) << i.seconds;
        EXPECT_EQ(d, i.day) << i.seconds;
        EXPECT_EQ(h, i.hour) << i.seconds;
        EXPECT_EQ(mi, i.minute) << i.seconds;
        EXPECT_EQ(s, i.second) << i.seconds;
    }
}

TEST(Calendar, InvalidDatesGiveZero) {
    struct Case {
        int year, month, day, hour, minute, second;
    };
    // Some of these would wrap if the range went unchecked: the last second of 1969 would come out
    // as 4294967295. The second after the scale's end would wrap to exactly 0, so it cannot tell a
    // refusal from a wrap; March 2106 and 2107 can. Year 24 must not be taken for 2024.
    const Case cases[] = {
        {2023, 2, 29, 0, 0, 0}, {2024, 2, 30, 0, 0, 0}, {2024, 2, 31, 0, 0, 0},     {2100, 2, 29, 0, 0, 0},
        {2024, 4, 31, 0, 0, 0}, {2024, 6, 31, 0, 0, 0}, {2024, 9, 31, 0, 0, 0},     {2024, 11, 31, 0, 0, 0},
        {2024, 1, 32, 0, 0, 0}, {2024, 1, 0, 0, 0, 0},  {2024, 0, 1, 0, 0, 0},      {2024, 13, 1, 0, 0, 0},
        {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, 60},     {2024, 1, 1, -1, 0, 0},
        {2024, 1, 1, 0, -1, 0}, {2024, 1, 1, 0, 0, -1}, {1969, 12, 31, 23, 59, 59}, {2106, 2, 7, 6, 28, 16},
        {2106, 3, 1, 0, 0, 0},  {2107, 1, 1, 0, 0, 0},  {-2024, 1, 1, 0, 0, 0},     {24, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mk_uxtime(c.year, c.month, c.day, c.hour, c.minute, c.second), 0u)
            << c.year << '-' << c.month << '-' << c.day << ' ' << c.hour << ':' << c.minute << ':'
            << c.second;
}

// Every day of the scale, against a plain count of days.
TEST(Calendar, EveryDayRoundTrips) {
    const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    uint64_t days = 0;
    for (int year = 1970; year <= 2106; ++year) {
        // By this rule 2000 is a leap year, being divisible by 400, and 2100 is not.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        for (int month = 1; month <= 12; ++month) {
            const int length = month == 2 && leap ? 29 : lengths[month - 1];
            for (int day = 1; day <= length; ++day, ++days) {
                // Each day is tested at 12:00:17, so day 0 gives 43217. The sum is 64 bits wide so
                // that it can pass the end of the scale instead of wrapping.
                const uint64_t expected = days * 86400 + 43200 + 17;
                // The normal way out of the test: noon on 7 February 2106 is already past the
                // scale, so 6 February is the last day checked.
                if (expected > UINT32_MAX) return;
                ASSERT_EQ(mk_uxtime(year, month, day, 12, 0, 17), expected)
                    << year << '-' << month << '-' << day;
                int y, mo, d, h, mi, s;
                ASSERT_NE(parse_uxtime(static_cast<uint32_t>(expected), &y, &mo, &d, &h, &mi, &s), 0);
                // The fields are joined into one number for a single comparison: 15 March 2024
                // becomes 20240315, and the time is 120017.
                ASSERT_EQ(y * 10000 + mo * 100 + d, year * 10000 + month * 100 + day);
                ASSERT_EQ(h * 10000 + mi * 100 + s, 120017);
            }
            // The day after a month's last is refused rather than carried into the next month: 30
            // February in a leap year, 29 February in others.
            EXPECT_EQ(mk_uxtime(year, month, length + 1, 0, 0, 0), 0u) << year << '-' << month;
        }
    }
}

// The text of every day of the scale, and of every second of a day, against parse_uxtime's fields.
TEST(Calendar, TextOfEveryDayAndSecond) {
    // Builds the expected text from parse_uxtime, so this test shows only that the two functions
    // agree; the known instants and the day count check parse_uxtime itself.
    const auto expect = [](uint32_t seconds) {
        int y, mo, d, h, mi, s;
        parse_uxtime(seconds, &y, &mo, &d, &h, &mi, &s);
        char text[32];
        std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", d, mo, y, h, mi, s);
        return std::string(text);
    };
    char buffer[32];
    // Starts at the last second of the first day and steps by whole days, so each text ends in
    // 23:59:59. The counter is 64 bits wide because a 32-bit one could never exceed UINT32_MAX and
    // the loop would not end.
    for (uint64_t seconds = 86399; seconds <= UINT32_MAX; seconds += 86400)
        ASSERT_EQ(sprint_uxtime(static_cast<uint32_t>(seconds), buffer),
                  expect(static_cast<uint32_t>(seconds)))
            << seconds;
    // Runs through 15 March 2024 from midnight, so every carry from second to minute and from
    // minute to hour is met once.
    for (uint32_t seconds = 1710460800u; seconds < 1710460800u + 86400; ++seconds)
        ASSERT_EQ(sprint_uxtime(seconds, buffer), expect(seconds)) << seconds;
}

// Each thread keeps its last date: a new thread starts right, on the first day of the scale too, and a
// date after another gives its own answer.
TEST(Calendar, EachThreadStartsRight) {
    std::string first, again, invalid;
    // Starts at 1 so that the expected 0 has to come from the call.
    uint32_t made = 1, other = 0;
    std::thread([&] {
        char buffer[32];
        // Second 59 lies in minute 0 of day 0. If a thread's remembered values simply began as
        // zero, they would seem to match this request before any date had been worked out.
        first = sprint_uxtime(59, buffer);
        made = mk_uxtime(1970, 1, 1, 0, 0, 0);
        other = mk_uxtime(2024, 2, 29, 0, 0, 1);
        invalid = std::to_string(mk_uxtime(2023, 2, 29, 0, 0, 1));
        again = sprint_uxtime(86400, buffer);
    }).join();
    EXPECT_EQ(first, "01.01.1970 00:00:59");
    EXPECT_EQ(made, 0u); // 0 seconds: also the answer for no time
    EXPECT_EQ(other, 1709164801u);
    EXPECT_EQ(invalid, "0");
    EXPECT_EQ(again, "02.01.1970 00:00:00");
}

// One thread's conversions one after another, as a thread keeps its last minute: the same minute with
// other seconds, invalid seconds and dates after a valid minute and asked again, the scale's last minute.
TEST(Calendar, MadeOneAfterAnother) {
    // The order is the test. Seconds 60 and -1 follow a valid minute, which must not let them
    // through; then day, minute, hour, month and year change one at a time. A refused date is
    // asked twice, so that it is not remembered as valid. The last minute starts at 4294967280:
    // second 15 reaches the maximum, and 16 is refused.
    const Instant cases[] = {
        {2024, 3, 15, 12, 45, 10, 1710506710u},
        {2024, 3, 15, 12, 45, 10, 1710506710u},
        {2024, 3, 15, 12, 45, 0, 1710506700u},
        {2024, 3, 15, 12, 45, 59, 1710506759u},
        {2024, 3, 15, 12, 45, 60, 0u},
        {2024, 3, 15, 12, 45, -1, 0u},
        {2024, 3, 16, 12, 45, 10, 1710593110u},
        {2024, 3, 15, 12, 46, 10, 1710506770u},
        {2024, 3, 15, 13, 46, 10, 1710510370u},
        {2024, 4, 15, 13, 46, 10, 1713188770u},
        {2025, 4, 15, 13, 46, 10, 1744724770u},
        {2023, 2, 29, 0, 0, 1, 0u},
        {2023, 2, 29, 0, 0, 1, 0u},
        {2024, 2, 29, 0, 0, 1, 1709164801u},
        {2024, 2, 30, 0, 0, 1, 0u},
        {2024, 2, 29, 0, 0, 2, 1709164802u},
        {2106, 2, 7, 6, 28, 15, 4294967295u},
        {2106, 2, 7, 6, 28, 16, 0u},
        {2106, 2, 7, 6, 28, 15, 4294967295u},
        {2106, 2, 7, 6, 28, 59, 0u},
        {1970, 1, 1, 0, 0, 0, 0u},
        {1970, 1, 1, 0, 0, 59, 59u},
        {1970, 1, 1, 0, 0, 60, 0u},
        {2024, 1, 1, 24, 0, 0, 0u},
    };
    // A new thread has no conversion behind it, so the first case is really the first.
    std::thread([&] {
        for (const Instant& i : cases)
            EXPECT_EQ(mk_uxtime(i.year, i.month, i.day, i.hour, i.minute, i.second), i.seconds)
                << i.year << '-' << i.month << '-' << i.day << ' ' << i.hour << ':' << i.minute << ':'
                << i.second;
    }).join();
}

// One thread's texts one after another, as a thread keeps its last minute: forward and back over minute,
// hour and day boundaries, the same second again, the same minute of another day, the scale's ends.
TEST(Calendar, TextsOneAfterAnother) {
    struct Case {
        uint32_t seconds;
        const char* text;
    };
    // Steps back as well as forward: 1710506700 to 1710506699 drops into the minute before, and
    // 1710593110 is the same time of day 86400 seconds later, where only the date may change. The
    // jumps between the two ends of the scale check that nothing of the old text remains.
    const Case cases[] = {
        {1710506710u, "15.03.2024 12:45:10"}, {1710506710u, "15.03.2024 12:45:10"},
        {1710506719u, "15.03.2024 12:45:19"}, {1710506700u, "15.03.2024 12:45:00"},
        {1710506699u, "15.03.2024 12:44:59"}, {1710506759u, "15.03.2024 12:45:59"},
        {1710506760u, "15.03.2024 12:46:00"}, {1710506710u, "15.03.2024 12:45:10"},
        {1710593110u, "16.03.2024 12:45:10"}, {1710420310u, "14.03.2024 12:45:10"},
        {1710460799u, "14.03.2024 23:59:59"}, {1710460800u, "15.03.2024 00:00:00"},
        {4294967295u, "07.02.2106 06:28:15"}, {4294967280u, "07.02.2106 06:28:00"},
        {0u, "01.01.1970 00:00:00"},          {59u, "01.01.1970 00:00:59"},
        {60u, "01.01.1970 00:01:00"},         {4294967295u, "07.02.2106 06:28:15"},
    };
    std::thread([&] {
        for (const Case& c : cases) {
            char buffer[32];
            // Filled with 'x' so that a character or the closing zero left unwritten makes the
            // text differ.
            std::memset(buffer, 'x', sizeof buffer);
            sprint_uxtime(c.seconds, buffer);
            EXPECT_STREQ(buffer, c.text) << c.seconds;
        }
    }).join();
}

// A caller may ask for one field only: null outputs are skipped and the call still succeeds.
TEST(Calendar, ParseAcceptsNullOutputs) {
    int year = 0;
    EXPECT_NE(parse_uxtime(1710506710u, &year, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(year, 2024);
}

TEST(Calendar, TextOfAnInstant) {
    struct Case {
        uint32_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {0u, "01.01.1970 00:00:00"},
        {1710506710u, "15.03.2024 12:45:10"},
        {951825600u, "29.02.2000 12:00:00"},
        {1735689599u, "31.12.2024 23:59:59"},
        {4294967295u, "07.02.2106 06:28:15"},
        // Edges of the calendar: the first year's end, 2038, leap days, 2100 without one, 2104 with one.
        {31535999u, "31.12.1970 23:59:59"},
        {2147483648u, "19.01.2038 03:14:08"},
        {3981355200u, "29.02.2096 12:00:00"},
        {4102444799u, "31.12.2099 23:59:59"},
        {4107542399u, "28.02.2100 23:59:59"},
        {4107542400u, "01.03.2100 00:00:00"},
        {4233686400u, "29.02.2104 00:00:00"},
    };
    for (const Case& c : cases) {
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        // The function returns the buffer it was given, so a call can be used directly as the
        // text.
        EXPECT_EQ(sprint_uxtime(c.seconds, buffer), buffer);
        EXPECT_STREQ(buffer, c.text);
    }
    // Without a buffer there is nowhere to put the text, and the answer is null.
    EXPECT_EQ(sprint_uxtime(0, nullptr), nullptr);
}

} // namespace
