#include "bench_clock.h"

namespace tmhost {

namespace {
const char* const kRightsNames[] = {"granted", "refused", "none"};
ClockRights rights = ClockRights::Granted;
} // namespace

bool parseClockRights(const std::string& text, ClockRights* out) {
    for (int i = 0; i < 3; ++i)
        if (text == kRightsNames[i]) {
            *out = ClockRights(i);
            return true;
        }
    return false;
}

const char* clockRightsName(ClockRights r) {
    return kRightsNames[int(r)];
}

void setClockRights(ClockRights r) {
    rights = r;
}

ClockRights clockRights() {
    return rights;
}

} // namespace tmhost
