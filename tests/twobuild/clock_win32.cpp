// Windows: the time imports of the driver and of the host library (GetTickCount, GetSystemTime,
// SetSystemTime from KERNEL32) are pointed at the fake clock by rewriting their import address tables.
#include "clock.h"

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
    auto* base = reinterpret_cast<uint8_t*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return 0;
    int rewritten = 0;
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name;
         ++imp) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + imp->Name), "KERNEL32.dll") != 0) continue;
        if (!imp->OriginalFirstThunk) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Route& r : kRoutes) {
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), r.name) != 0) continue;
                DWORD old = 0;
                if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old))
                    continue;
                slots->u1.Function = reinterpret_cast<uintptr_t>(r.to);
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
                ++rewritten;
            }
        }
    }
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
