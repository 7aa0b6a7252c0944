// Named guards: a fault inside ends the operation and is reported with the guard's name.
#pragma once

#include "host/diag/diag.h"

// Returns true when body ran to its end. name null: the fault is dropped without a report.
template <class F> inline bool ktGuard(const char* name, F&& body) {
    PlFault fault{};
    if (plGuarded(body, &fault)) return true;
    if (name) ktExceptionFilter(name, &fault);
    return false;
}
