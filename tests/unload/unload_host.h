// rqbdrv.dll as a host loads it: by name from the program's folder, its exports handed to the test host.
#pragma once

#include "testhost/testhost.h"

#include <gtest/gtest.h>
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

// A KORVEN-IP-T device (worker: a pass every 30 s) or an RQ-BUS device (every 20 ms) with one control.
inline void korvenTree(th::Node& node) {
    node.child("xaltAnalog")
        .prop("xaltAnalogBlk", "0")
        .prop("xaltAnalogIdx", "0")
        .prop("xaltAnalogTma", "1:2:9");
}
inline void busTree(th::Node& node) {
    node.prop("qrbBaseTma", "3:7").prop("qrbPassw", "key");
    node.child("TMO_QRB_CTRLS").child("TMO_QRB_CTRL").prop("qrbCtlNum", "12").prop("qrbCtlTma", "3:7:100");
}

} // namespace unload
