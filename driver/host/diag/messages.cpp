// Messages at the three levels: to the port's message entry of the host, or to its sinks.
#include "host/dft/dft.h"
#include "host/diag/format.h"
#include "host/qvs.h"

#include <atomic>

namespace {
int toSink(int level, const char* text) {
    switch (level) {
    case KT_LEVEL_ERROR:
        return e_printf(text);
    case KT_LEVEL_INFO:
        return m_printf(text);
    default:
        return d_printf(text);
    }
}
} // namespace

int ktVMessage(int level, const DevAddr* addr, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    int result = 0;
    bool calling = false; // the host's message entry runs: a fault now is its own
    PlFault fault{};
    // The area lives on this thread's stack; when it cannot be had the message is dropped silently.
    const bool ran = plGuarded(
        [&] {
            char area[KT_MESSAGE_SIZE];
            ktFormatMessage(area, addr, format, args);
            DftPortMessageFn portMessage = addr ? ktDftPortMessage() : nullptr;
            if (!portMessage) {
                result = toSink(level, area);
                return;
            }
            calling = true;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            result = portMessage(addr->w, level, area);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            calling = false;
        },
        &fault);
    if (!ran && calling) {
        // The message still reaches the log of its level, and the fault the debug log: neither goes through
        // the entry that faulted.
        plGuarded(
            [&] {
                char area[KT_MESSAGE_SIZE];
                ktFormatMessage(area, addr, format, again);
                result = toSink(level, area);
            },
            nullptr);
        ktExceptionFilterDebug("ktPortMessage", &fault);
    }
    va_end(again);
    return result;
}

int ktErrorf(const DevAddr* addr, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = ktVMessage(KT_LEVEL_ERROR, addr, format, args);
    va_end(args);
    return result;
}

int ktMessagef(const DevAddr* addr, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = ktVMessage(KT_LEVEL_INFO, addr, format, args);
    va_end(args);
    return result;
}

int ktDebugf(const DevAddr* addr, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = ktVMessage(KT_LEVEL_DEBUG, addr, format, args);
    va_end(args);
    return result;
}
