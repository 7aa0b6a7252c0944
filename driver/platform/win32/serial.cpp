// The trigger serial port and writing to host files.
#include "platform/platform.h"

#include <windows.h>

extern "C" {

// Wraps exclusive port opening, RTS switching and whole-buffer writes; the latter two answer 1 or
// 0.
PlHandle plOpenSerial(const char* path) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                       nullptr);
}

int plSetRts(PlHandle port, int raise) {
    // CreateFileA reports failure as INVALID_HANDLE_VALUE, not null, so both are refused.
    if (!port || port == INVALID_HANDLE_VALUE) return 0;
    return EscapeCommFunction(port, raise ? SETRTS : CLRRTS) ? 1 : 0;
}

int plWriteFile(PlHandle file, const void* data, uint32_t length) {
    DWORD written = 0;
    if (!WriteFile(file, data, length, &written, nullptr)) return 0;
    // A short write counts as failure.
    return written == length ? 1 : 0;
}

} // extern "C"
