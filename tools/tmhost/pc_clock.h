// The clocks the driver sees on the bench: the PC clock (wall time, which its time correction reads and
// sets) and the tick counter. Everything of the bench host that reads, sets or moves them goes through
// here. On Linux they are the emulated machine's. On Windows they are the bench clock, which the driver
// reads and sets through its rewritten imports (bench_clock.h); with --allow-clock (pcClockServesDriver()
// false) the driver reads the machine's clocks, and nothing here moves what it sees.
#pragma once

#include <cstdint>

namespace tmhost {

// Milliseconds since 1970 (GMT).
int64_t pcClockMs();
// Stands at unixMs until it is set again, moved on, or the driver sets it (decode: each packet's
// capture time).
void setPcClockMs(int64_t unixMs);
// Moves the PC clock and the tick counter the driver sees on together (`advance`); nothing where the
// driver reads the machine's clocks.
void advanceDriverClocks(int64_t ms);
// The driver's successful settings of the PC clock so far.
uint32_t pcClockSetCalls();
// Whether the driver reads (and its time correction sets) this clock rather than the machine's.
bool pcClockServesDriver();
// How far advanceDriverClocks has moved them in all: the built-in simulators' field clocks keep in step.
int64_t driverClocksAdvancedMs();

// Milliseconds since the bench host started, on a clock nothing steps.
int64_t runClockMs();

} // namespace tmhost
