// Windows: the time imports of the driver and of the host library (GetTickCount, GetSystemTime,
// SetSystemTime from KERNEL32) are pointed at the fake clock by rewriting their import address tables.
#include "clock.h"

#include "testhost/pe_imports.h"

#include <windows.h>

#include <cstring>

static_assert(sizeof(SYSTEMTIME) == sizeof(twin::Civil));

namespace {

DWORD WINAPI fakeTickCount() {
    return twin::tickRead();
}

void WINAPI fakeGetSystemTime(LPSYSTEMTIME out) {
    if (!out) return;
    twin::Civil c;
    twin::clockRead(&c);
    std::memcpy(out, &c, sizeof c);
}

BOOL WINAPI fakeSetSystemTime(const SYSTEMTIME* in) {
    if (!in) return FALSE;
    twin::Civil c;
    std::memcpy(&c, in, sizeof c);
    return twin::clockWrite(c);
}

struct Route {
    const char* name;
    void* to;
};
const Route kRoutes[] = {
    {"GetTickCount", reinterpret_cast<void*>(&fakeTickCount)},
    {"GetSystemTime", reinterpret_cast<void*>(&fakeGetSystemTime)},
    {"SetSystemTime", reinterpret_cast<void*>(&fakeSetSystemTime)},
};

// Rewrites the module's KERNEL32 imports named in kRoutes; returns how many it rewrote.
int reroute(HMODULE module) {
    int rewritten = 0;
    std::string error;
    th::forEachImport(
        module,
        [&](const th::ImportSlot& s) {
            if (s.delayed || !s.function || lstrcmpiA(s.dll, "KERNEL32.dll") != 0) return;
            for (const Route& r : kRoutes)
                if (std::strcmp(s.function, r.name) == 0 && th::rewriteSlot(s.slot, r.to)) ++rewritten;
        },
        &error);
    return rewritten;
}

} // namespace

namespace twin {

bool installClock(const std::string& driverPath, std::string* error) {
    workerTickReads(); // the installing thread is the main one
    HMODULE driver = GetModuleHandleA(driverPath.c_str());
    HMODULE library = GetModuleHandleA("QVSHARE.dll");
    if (!driver || !library) {
        *error = "the driver and QVSHARE.dll must be loaded first";
        return false;
    }
    // The driver reads the tick and both read the clock; SetSystemTime must reach neither the machine.
    if (reroute(driver) < 3 || reroute(library) < 2) {
        *error = "the time imports were not found";
        return false;
    }
    return true;
}

} // namespace twin
