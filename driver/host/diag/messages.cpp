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
const char* sinkName(int level) {
    return level == KT_LEVEL_ERROR ? "e_printf" : level == KT_LEVEL_INFO ? "m_printf" : "d_printf";
}

enum class Stage : uint8_t { Format, Entry, Sink }; // a fault in the host's routine is the host's

// entry: the node's message list may take it; report: a fault of the host's routines is reported (not
// for the report of such a fault itself, which would go round).
int deliver(int level, const DevAddr* addr, bool entry, bool report, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    int result = 0;
    Stage stage = Stage::Format;
    PlFault fault{};
    // The area lives on this thread's stack; when it cannot be had the message is dropped silently.
    const bool ran = plGuarded(
        [&] {
            char area[KT_MESSAGE_SIZE];
            ktFormatMessage(area, addr, format, args);
            DftPortMessageFn portMessage = entry && addr ? ktDftPortMessage() : nullptr;
            stage = portMessage ? Stage::Entry : Stage::Sink;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            result = portMessage ? portMessage(addr->w, level, area) : toSink(level, area);
        },
        &fault);
    if (!ran && report && stage == Stage::Entry) {
        // The message still reaches the log of its level, and the fault the debug log: neither goes through
        // the entry that faulted.
        result = deliver(level, addr, false, true, format, again);
        ktExceptionFilterAt(KT_LEVEL_DEBUG, "ktPortMessage", &fault);
    } else if (!ran && report && stage == Stage::Sink) {
        // A log that faults is told in another one.
        ktExceptionFilterAt(level == KT_LEVEL_DEBUG ? KT_LEVEL_ERROR : KT_LEVEL_DEBUG, sinkName(level),
                            &fault);
    }
    va_end(again);
    return result;
}
} // namespace

int ktVMessage(int level, const DevAddr* addr, const char* format, va_list args) {
    return deliver(level, addr, true, true, format, args);
}

int ktLogf(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = deliver(level, nullptr, false, false, format, args);
    va_end(args);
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
