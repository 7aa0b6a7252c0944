// How long a port's free may take: a worker that is not stopped in time is waited for 20000 ms (both
// kinds). A bound of half that is far above what a free takes on any loaded machine and crossed only by
// the wait itself, so a test bounding a free by it cannot fail by the machine's load.
#pragma once

#include <chrono>

namespace tc {
inline constexpr auto kFreeWithoutStopWait = std::chrono::milliseconds(10000);
} // namespace tc
