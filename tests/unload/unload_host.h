// rqbdrv.dll as a host loads it: by name from the program's folder, its exports handed to the test host.
#pragma once

#include "left_ports.h"

#include <windows.h>

namespace unload {

inline HMODULE loadDriver() {
    HMODULE module = LoadLibraryA("rqbdrv.dll");
    if (!module) return nullptr;
    auto init = reinterpret_cast<th::TMInitFn>(reinterpret_cast<void*>(GetProcAddress(module, "TMInit")));
    auto recv = reinterpret_cast<th::TMRecvFn>(reinterpret_cast<void*>(GetProcAddress(module, "TMRecv")));
    th::setDriver(th::Driver{init, recv});
    return module;
}

inline bool mapped() {
    return GetModuleHandleA("rqbdrv.dll") != nullptr;
}

} // namespace unload
