// Composition of a message text.
#include "host/diag/format.h"

#include <stdio.h>
#include <string.h>

size_t ktFormatMessage(char* area, const DevAddr* addr, const char* format, va_list args) {
    int prefix = snprintf(area, KT_MESSAGE_SIZE, "%s: ", ktTypeName(addr));
    if (prefix < 0) prefix = 0;
    if (prefix > KT_MESSAGE_SIZE - 1) prefix = KT_MESSAGE_SIZE - 1;
    vsnprintf(area + prefix, KT_MESSAGE_SIZE - prefix, format, args);
    area[KT_MESSAGE_SIZE - 1] = 0;
    // The sinks read the text as a format.
    size_t n = 0;
    for (; area[n]; ++n)
        if (area[n] == '%') area[n] = ' ';
    return n;
}
