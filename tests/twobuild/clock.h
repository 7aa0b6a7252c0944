// The machine's tick counter and system clock as the two-build comparison sets them: both stand still
// unless the traffic moves them, the same in both builds. On Linux the program's own definitions of the
// platform's time calls take the place of the emulated machine's; on Windows the time imports of the
// driver and the host library are pointed here.
#pragma once

#include <cstdint>
#include <string>

namespace twin {

// Routes the time calls of the loaded driver and host library here; false with a reason on failure.
bool installClock(const std::string& driverPath, std::string* error);

void setTick(uint32_t tick);
void advanceTick(uint32_t ms);
void setClockMs(int64_t unixMs);
void advanceClockMs(int64_t ms);
uint32_t clockSets(); // SetSystemTime calls, which time correction switched off must never make

// Tick reads made by threads other than the one that installed the clock (the device workers: each pass
// reads the tick), and a wait until `count` more have been made; false when none came within 10 s.
uint64_t workerTickReads();
bool waitWorkerTickReads(uint64_t from, uint64_t count);

// Shared by both builds: the clock's SYSTEMTIME fields (GMT) of a time in ms since 1970 and back.
struct Civil {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, ms;
};
Civil civilOf(int64_t unixMs);
int64_t unixMsOf(const Civil& c);

// The common bodies of the three calls.
uint32_t tickRead();
void clockRead(Civil* out);
int clockWrite(const Civil& in);

} // namespace twin
