// Linux: the program defines the platform's time calls itself. It is linked with its symbols
// exported, so the driver and the host library, loaded after it, bind to these rather than to the
// emulated machine's.
#include "clock.h"

#include "platform/platform.h"

#include <cstring>

static_assert(sizeof(PlSystemTime) == sizeof(twin::Civil));

extern "C" {

PL_API uint32_t plTickCount(void) {
    return twin::tickRead();
}

PL_API void plGetSystemTime(PlSystemTime* out) {
    if (!out) return;
    twin::Civil c;
    twin::clockRead(&c);
    std::memcpy(out, &c, sizeof c);
}

PL_API int64_t plSystemTimeMs(void) {
    twin::Civil c;
    twin::clockRead(&c);
    return twin::unixMsOf(c);
}

PL_API int plSetSystemTime(const PlSystemTime* in) {
    if (!in) return 0;
    twin::Civil c;
    std::memcpy(&c, in, sizeof c);
    return twin::clockWrite(c);
}

} // extern "C"

namespace twin {

bool installClock(const std::string&, std::string*) {
    workerTickReads(); // the installing thread is the main one
    return true;
}

} // namespace twin
