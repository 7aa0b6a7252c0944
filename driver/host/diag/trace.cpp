// Frames and texts into the host's trace of a node.
#include "host/dft/dft.h"
#include "host/diag/guard.h"

#include <string.h>

namespace {
enum { KT_TRACE_SIZE = 512, KT_DIRECTION_RECEIVED = KtTracer::kReceived, KT_DIRECTION_SENT = 4 };

void trace(PortBase* base, const DevAddr* addr, int sent, const uint8_t* frame, uint32_t length,
           const char* text) {
    ktGuardBase("ktTrace", base, [&] {
        const DevAddr* node = addr ? addr : &base->addr;
        // "%s -" with frame bytes attached, else "%s", cut to the area as snprintf would. A text that
        // needs neither goes as it is.
        char area[KT_TRACE_SIZE];
        const char* shown = area;
        size_t n = 0;
        if (text) {
            n = strnlen(text, sizeof area - 1);
            // n stops at 511, so a non-zero text[n] means a longer text: 600 characters are copied
            // and cut, while 20 without a frame go uncopied.
            if (!(length && frame) && text[n] == 0) {
                shown = text;
            } else {
                memcpy(area, text, n);
                if (length && frame) {
                    // After 510 characters only the space fits, after 511 neither; the last byte
                    // is kept for the closing zero.
                    if (n < sizeof area - 1) area[n++] = ' ';
                    if (n < sizeof area - 1) area[n++] = '-';
                }
            }
        }
        area[n] = 0;
        DftTraceFn host = ktDftTrace();
        if (!host) return;
        host(node->w, sent ? KT_DIRECTION_SENT : KT_DIRECTION_RECEIVED, shown, ktTypeName(node), frame,
             length);
    });
}
} // namespace

void ktTraceShown(PortBase* base, const DevAddr* addr, int sent, const uint8_t* frame, uint32_t length,
                  const char* shown) {
    ktGuardBase("ktTrace", base, [&] {
        DftTraceFn host = ktDftTrace();
        if (!host) return;
        const DevAddr* node = addr ? addr : &base->addr;
        host(node->w, sent ? KT_DIRECTION_SENT : KT_DIRECTION_RECEIVED, shown, ktTypeName(node), frame,
             length);
    });
}

void ktTrace(PortBase* base, const DevAddr* addr, int sent, const uint8_t* frame, uint32_t length,
             const char* text) {
    trace(base, addr, sent, frame, length, text);
}
