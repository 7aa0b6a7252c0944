// The tick counter and the system clock (GMT).
#include "platform/platform.h"

#include <windows.h>

// Hands PlSystemTime to Windows as a SYSTEMTIME by cast, so the sizes must match or the calls
// would run past the struct.
static_assert(sizeof(SYSTEMTIME) == sizeof(PlSystemTime));

extern "C" {

uint32_t plTickCount(void) {
    // Wraps to 0 after about 49.7 days.
    return GetTickCount();
}

void plGetSystemTime(PlSystemTime* out) {
    if (out) GetSystemTime(reinterpret_cast<SYSTEMTIME*>(out));
}

int plSetSystemTime(const PlSystemTime* in) {
    if (!in) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return SetSystemTime(reinterpret_cast<const SYSTEMTIME*>(in)) ? 1 : 0;
}

} // extern "C"
