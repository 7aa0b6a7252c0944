// Pieces of the reference host library that qvsRefReset puts back to their defaults.
#pragma once

#include <atomic>

namespace qvs {
// qvsRefSetPlain's choice, read on every call of the paths it switches.
extern std::atomic<bool> plainPaths;
inline bool plain() {
    return plainPaths.load(std::memory_order_relaxed);
}

void resetSinks();
void resetCounter();
void resetExactTime();
void resetThreads();
} // namespace qvs
