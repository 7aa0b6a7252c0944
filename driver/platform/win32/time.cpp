// The tick counter and the system clock (GMT).
#include "platform/platform.h"

#include <windows.h>

static_assert(sizeof(SYSTEMTIME) == sizeof(PlSystemTime));

extern "C" {

uint32_t plTickCount(void) {
    return GetTickCount();
}

void plGetSystemTime(PlSystemTime* out) {
    if (out) GetSystemTime(reinterpret_cast<SYSTEMTIME*>(out));
}

int64_t plSystemTimeMs(void) {
    FILETIME t; // hundreds of nanoseconds since 1601-01-01
    GetSystemTimeAsFileTime(&t);
    const int64_t since1601 = (int64_t)((uint64_t)t.dwHighDateTime << 32 | t.dwLowDateTime);
    return (since1601 - INT64_C(116444736000000000)) / 10000;
}

int plSetSystemTime(const PlSystemTime* in) {
    if (!in) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return SetSystemTime(reinterpret_cast<const SYSTEMTIME*>(in)) ? 1 : 0;
}

} // extern "C"
