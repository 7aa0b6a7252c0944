// Sections under controlLock. The fault report comes after the lock is released: it is a host call.
#pragma once

#include "host/diag/guard.h"
#include "rqbus/control/rqb_control.h"

// Runs body holding controlLock; true when it ran to its end. name null: a fault is dropped unreported.
template <class F> inline bool rqbUnderControlLock(RqbTelecontrol* dev, const char* name, F&& body) {
    PlFault fault{};
    plLockEnter(&dev->controlLock);
    const bool ran = plGuarded(body, &fault) != 0;
    plLockLeave(&dev->controlLock);
    if (!ran && name) ktExceptionFilter(name, &fault);
    return ran;
}

inline uint32_t rqbLoadStartTick(RqbTelecontrol* dev) {
    return plAtomicAdd32(&dev->tcStartTick, 0);
}
