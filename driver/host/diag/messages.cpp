// Messages at the three levels: to the port's message entry of the host, or to its sinks.
#include "host/dft/dft.h"
#include "host/diag/format.h"
#include "host/qvs.h"

int ktVMessage(int level, const DevAddr* addr, const char* format, va_list args) {
    int result = 0;
    // The area lives on this thread's stack; when it cannot be had the message is dropped silently.
    plGuarded(
        [&] {
            char area[KT_MESSAGE_SIZE];
            ktFormatMessage(area, addr, format, args);
            DftPortMessageFn portMessage = addr ? ktDftPortMessage() : nullptr;
            if (portMessage) {
                result = portMessage(addr->w, level, area);
                return;
            }
            switch (level) {
            case KT_LEVEL_ERROR:
                result = e_printf(area);
                break;
            case KT_LEVEL_INFO:
                result = m_printf(area);
                break;
            default:
                result = d_printf(area);
                break;
            }
        },
        nullptr);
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
