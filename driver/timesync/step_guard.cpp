// Limits how often a clock may be stepped by a second or more.
#include "timesync/tcor.h"

namespace {
constexpr int64_t kLargeStepMs = 1000;
constexpr int64_t kStepSpacingMs = 300000;

// a - b without signed overflow (wraps like the 64-bit registers do).
int64_t wrapDiff(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
} // namespace

bool tcorStepGuard(int64_t* record, int64_t deviceMs, int64_t localMs) {
    int64_t step = wrapDiff(localMs, deviceMs);
    if (step > -kLargeStepMs && step < kLargeStepMs) return true;
    if (*record == 0) {
        *record = localMs;
        return true;
    }
    if (wrapDiff(localMs, *record) < kStepSpacingMs) return false;
    *record = localMs;
    return true;
}
