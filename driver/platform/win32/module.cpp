// The module's own lifetime: the references its threads hold, a word per thread, and what it gives back
// when it is unloaded.
#include "platform/platform.h"
#include "platform/win32/unload.h"

#include <windows.h>

namespace {
constexpr DWORD kNoSlot = TLS_OUT_OF_INDEXES;
volatile LONG threadSlot = (LONG)kNoSlot;

// Made by the first caller; a slot the system cannot give leaves every word at zero.
DWORD slot() {
    const LONG known = __atomic_load_n(&threadSlot, __ATOMIC_ACQUIRE);
    if (known != (LONG)kNoSlot) return (DWORD)known;
    const DWORD made = TlsAlloc();
    if (made == kNoSlot) return kNoSlot;
    const LONG before = InterlockedCompareExchange(&threadSlot, (LONG)made, (LONG)kNoSlot);
    if (before == (LONG)kNoSlot) return made;
    TlsFree(made);
    return (DWORD)before;
}
} // namespace

void plReleaseThreadWords() {
    const LONG known = InterlockedExchange(&threadSlot, (LONG)kNoSlot);
    if (known != (LONG)kNoSlot) TlsFree((DWORD)known);
}

extern "C" {

void* plHoldModule(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCSTR>(address), &module))
        return nullptr;
    return module;
}

void plReleaseModule(void* module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}

void plEndThreadReleasingModule(void* module, uint32_t exitCode) {
    if (module) FreeLibraryAndExitThread(static_cast<HMODULE>(module), exitCode);
}

uintptr_t plThreadWord(void) {
    const DWORD index = slot();
    if (index == kNoSlot) return 0;
    const DWORD error = GetLastError(); // TlsGetValue clears it
    const uintptr_t value = reinterpret_cast<uintptr_t>(TlsGetValue(index));
    SetLastError(error);
    return value;
}

void plSetThreadWord(uintptr_t value) {
    const DWORD index = slot();
    if (index != kNoSlot) TlsSetValue(index, reinterpret_cast<void*>(value));
}

void plYield(void) {
    SwitchToThread();
}

} // extern "C"
