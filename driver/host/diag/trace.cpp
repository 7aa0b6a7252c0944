// Frames and texts into the host's trace of a node.
#include "host/dft/dft.h"
#include "host/diag/guard.h"

#include <stdio.h>

namespace {
enum { KT_TRACE_SIZE = 512, KT_DIRECTION_RECEIVED = 3, KT_DIRECTION_SENT = 4 };
}

void ktTrace(PortBase* base, const DevAddr* addr, int sent, const uint8_t* frame, uint32_t length,
             const char* text) {
    ktGuard("ktTrace", [&] {
        if (!ktCheckBase(base)) return;
        const DevAddr* node = addr ? addr : &base->addr;
        char area[KT_TRACE_SIZE];
        area[0] = 0;
        if (text) {
            if (length && frame)
                snprintf(area, sizeof area, "%s -", text);
            else
                snprintf(area, sizeof area, "%s", text);
        }
        DftTraceFn trace = ktDftTrace();
        if (!trace) return;
        trace(node->w, sent ? KT_DIRECTION_SENT : KT_DIRECTION_RECEIVED, area, ktTypeName(node), frame,
              length);
    });
}
