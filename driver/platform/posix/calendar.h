// Proleptic Gregorian calendar <-> milliseconds since 1970-01-01 00:00:00 GMT.
#pragma once

#include "platform/platform.h"

namespace emu {

// Fields out of range (year 1601..30827 as Windows accepts, ms below 1000, a real day): false.
bool systemTimeToMs(const PlSystemTime& in, int64_t& unixMs);
// Clamps to the SYSTEMTIME range; fills the day of week (0 Sunday).
PlSystemTime msToSystemTime(int64_t unixMs);

} // namespace emu
