// A device's worker thread, started through the host library, holds a reference to this module for its
// whole life and gives it back as it ends: a host that unloads the library early leaves it mapped until
// the last worker is gone, instead of a worker waking into unmapped code.
#pragma once

#include "host/qvs.h"

// Device: a record with a `void* module` field, set before the thread starts.
template <unsigned(HOST_THREAD_CC* Routine)(void*), class Device>
unsigned HOST_THREAD_CC ktWorkerMain(void* parameter) {
    void* module = parameter ? static_cast<Device*>(parameter)->module : nullptr;
    const unsigned code = Routine(parameter);
    plEndThreadReleasingModule(module, code);
    return code;
}

// qvsBeginThread for Routine on dev; null on failure, with the reference given back.
template <unsigned(HOST_THREAD_CC* Routine)(void*), class Device>
PlHandle ktBeginWorker(Device* dev, unsigned stackSize, unsigned flags, unsigned* threadId,
                       const char* name) {
    QvsThreadRoutine main = &ktWorkerMain<Routine, Device>;
    dev->module = plHoldModule(reinterpret_cast<const void*>(main));
    const PlHandle thread = (PlHandle)qvsBeginThread(nullptr, stackSize, main, dev, flags, threadId, name);
    if (!thread) {
        plReleaseModule(dev->module);
        dev->module = nullptr;
    }
    return thread;
}
