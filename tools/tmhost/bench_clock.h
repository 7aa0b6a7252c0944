// The clock, tick counter and access token the driver sees on the bench. On Linux they are the emulated
// machine's. On Windows they are the bench host's own: right after the driver is loaded, its import table
// and the reference library's are pointed at the bench host's time and token calls, so that time
// correction runs as the station configures it and moves the bench clock, never this PC's. With
// --allow-clock the tables are left alone: the PC's own clock and token.
#pragma once

#include <cstdint>
#include <string>

namespace tmhost {

// What the PC's access token lets the driver do about the clock.
enum class ClockRights {
    Granted, // an administrator whose privilege to set the clock is granted (the default)
    Refused, // an administrator without that privilege, as in a console not run as administrator
    None,    // not an administrator: the driver leaves time correction off
};
bool parseClockRights(const std::string& text, ClockRights* rights); // granted, refused or none
const char* clockRightsName(ClockRights rights);

// From the command line, before the driver is loaded.
void setAllowClock(bool allow); // Windows: the PC's own clock and token; no effect on Linux
void setClockRights(ClockRights rights);
ClockRights clockRights();
bool realClock(); // Windows with --allow-clock

// After the driver is loaded and before TMInit: the bench clock, at this PC's time, with the tick counter
// and the token, in front of the driver. false with a reason when that cannot be done; the driver must
// not run then, since it would reach the PC's clock.
bool attachBenchClock(std::string* error);

// Moves the driver's tick counter on (advance); false when it is the PC's own (--allow-clock).
bool advanceTickMs(int64_t ms);

#ifdef _WIN32
// The bench clock behind pc_clock.h (the PC's own clock with --allow-clock, which nothing moves).
int64_t benchClockMs();
void benchSetClockMs(int64_t unixMs);
void benchAdvanceClockMs(int64_t ms);
uint32_t benchSetCalls(); // the driver's successful settings since attachBenchClock

// A call the bench host answers in the driver's place, by the name the driver imports it under.
struct BenchCall {
    const char* name;
    void* replacement;
};
// The token's calls (bench_token_win32.cpp), and their state back to a fresh process's.
const BenchCall* benchTokenCalls(size_t* count);
void resetBenchToken();
#endif

} // namespace tmhost
