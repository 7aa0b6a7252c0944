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

int64_t plSystemTimeMs(void) {
    // Read through GetSystemTime, the call a host's clock (or a bench's) takes the place of.
    SYSTEMTIME t;
    GetSystemTime(&t);
    // Days from 1970-01-01 of the date, counted from March so the leap day comes last (years 1601 on).
    const uint32_t y = (uint32_t)t.wYear - (t.wMonth <= 2);
    const uint32_t era = y / 400, yoe = y - era * 400;
    const uint32_t doy = (153 * (t.wMonth + (t.wMonth > 2 ? -3 : 9)) + 2) / 5 + t.wDay - 1;
    const int64_t days = (int64_t)era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    return days * 86400000 + t.wHour * 3600000 + t.wMinute * 60000 + t.wSecond * 1000 + t.wMilliseconds;
}

int plSetSystemTime(const PlSystemTime* in) {
    if (!in) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return SetSystemTime(reinterpret_cast<const SYSTEMTIME*>(in)) ? 1 : 0;
}

} // extern "C"
