// Limits how often a clock may be stepped by a second or more.
#include "timesync/tcor.h"

namespace {
constexpr uint64_t kLargeStepMs = 1000;
constexpr uint64_t kStepSpacingMs = 300000;

// |a - b|, exact over the whole 64-bit range.
uint64_t distance(int64_t a, int64_t b) {
    return a >= b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                  : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}
} // namespace

bool tcorStepGuard(int64_t* record, int64_t deviceMs, int64_t localMs) {
    if (distance(localMs, deviceMs) < kLargeStepMs) return true;
    if (*record == 0) {
        *record = localMs;
        return true;
    }
    // Refused while the stepped clock reads less than the spacing beyond the recorded step.
    if (localMs < *record || distance(localMs, *record) < kStepSpacingMs) return false;
    *record = localMs;
    return true;
}
