// The system clock policy as a table: history and the two times in, the decision and its numbers out.
#include "timesync/clock_policy.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the enum's own
// namespace and not in the unnamed one below.
void PrintTo(TcorClockVerdict verdict, std::ostream* os) {
    // The enumerator's numeric value is the index: the names must keep the enum's order, and a
    // verdict without a name here would read past the array.
    static const char* const names[] = {"FirstPacket", "Unstable", "WithinTolerance", "TooBig", "Correct"};
    *os << names[static_cast<unsigned>(verdict)];
}

namespace {

using V = TcorClockVerdict;
constexpr int64_t kT = 1700000000500;  // the device time of a packet, ms
constexpr int64_t kBefore = kT - 1000; // the device time of the packet one second earlier

struct PolicyCase {
    const char* name;
    TcorClockHistory history;
    int64_t gps, sys;
    // Stability is judged before size: an offset of 32 ms is large enough to correct, yet with a
    // difDif of 32 the verdict is Unstable.
    V verdict;
    // dif is system minus device time, sysDif and gpsDif are the advances since the last packet,
    // and difDif is the size of their difference: 983 against 1000 gives 17. A first packet has no
    // advances, so these three stay 0.
    int64_t dif, sysDif, gpsDif, difDif;
    // Set at a difDif of 32, still clear at 31.
    bool important;
    // A step of 1000 ms passes once the system time is 300000 ms beyond the guard, and that system
    // time becomes the new guard. From kT - 299000 to kT + 1000 is exactly 300000; from kT -
    // 298999 it is 299999 and refused.
    int64_t sysGuard; // after
};

// One case a line: history {lastGpsMs, lastSysMs, sysGuard}, device and system time, then the decision.
// clang-format off
const PolicyCase kCases[] = {
    {"FirstPacketHoursOff",       {0, 0, 0},                            kT, kT + 10800000, V::FirstPacket,     10800000, 0, 0, 0, false, 0},
    {"FirstPacketKeepsTheGuard",  {0, 0, 77},                           kT, kT,            V::FirstPacket,     0, 0, 0, 0, false, 77},
    {"EvenAdvanceWithinBy16",     {kBefore, kBefore, 0},                kT, kT + 16,       V::WithinTolerance, 16, 1016, 1000, 16, false, 0},
    {"UnstableBy17",              {kBefore, kBefore, 0},                kT, kT + 17,       V::Unstable,        17, 1017, 1000, 17, false, 0},
    {"UnstableBehindBy17",        {kBefore, kBefore, 0},                kT, kT - 17,       V::Unstable,        -17, 983, 1000, 17, false, 0},
    {"UnstableBy31",              {kBefore, kBefore, 0},                kT, kT + 31,       V::Unstable,        31, 1031, 1000, 31, false, 0},
    {"UnstableBy32IsImportant",   {kBefore, kBefore, 0},                kT, kT + 32,       V::Unstable,        32, 1032, 1000, 32, true, 0},
    {"WithinBy19",                {kBefore, kBefore + 19, 0},           kT, kT + 19,       V::WithinTolerance, 19, 1000, 1000, 0, false, 0},
    {"WithinBehindBy19",          {kBefore, kBefore - 19, 0},           kT, kT - 19,       V::WithinTolerance, -19, 1000, 1000, 0, false, 0},
    {"CorrectBy20",               {kBefore, kBefore + 20, 0},           kT, kT + 20,       V::Correct,         20, 1000, 1000, 0, false, 0},
    {"CorrectBehindBy20",         {kBefore, kBefore - 20, 0},           kT, kT - 20,       V::Correct,         -20, 1000, 1000, 0, false, 0},
    {"CorrectBy999LeavesGuard",   {kBefore, kBefore + 999, 0},          kT, kT + 999,      V::Correct,         999, 1000, 1000, 0, false, 0},
    {"FirstLargeStepRecorded",    {kBefore, kBefore + 1000, 0},         kT, kT + 1000,     V::Correct,         1000, 1000, 1000, 0, false, kT + 1000},
    {"LargeStepTooSoon",          {kBefore, kBefore + 1000, kT},        kT, kT + 1000,     V::TooBig,          1000, 1000, 1000, 0, false, kT},
    {"LargeStepJustTooSoon",      {kBefore, kBefore + 1000, kT - 298999}, kT, kT + 1000,   V::TooBig,          1000, 1000, 1000, 0, false, kT - 298999},
    {"LargeStepAfterTheWait",     {kBefore, kBefore + 1000, kT - 299000}, kT, kT + 1000,   V::Correct,         1000, 1000, 1000, 0, false, kT + 1000},
};
// clang-format on

class ClockPolicy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(ClockPolicy, Decides) {
    const PolicyCase& c = GetParam();
    // Device time goes first; swapped arguments would turn the sign of dif.
    const TcorClockDecision d = tcorDecideClock(c.gps, c.sys, c.history);
    EXPECT_EQ(d.verdict, c.verdict);
    EXPECT_EQ(d.dif, c.dif);
    EXPECT_EQ(d.sysDif, c.sysDif);
    EXPECT_EQ(d.gpsDif, c.gpsDif);
    EXPECT_EQ(d.difDif, c.difDif);
    EXPECT_EQ(d.important, c.important);
    // Checked for refused steps too: TooBig has to hand back the old guard unchanged.
    EXPECT_EQ(d.sysGuard, c.sysGuard);
}

INSTANTIATE_TEST_SUITE_P(Table, ClockPolicy, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PolicyCase>& info) {
                             // This becomes part of the test's name, so it must be unique in the
                             // table and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace
