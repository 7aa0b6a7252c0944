// Tree description lines: the node's path and the writer of one line.
#include "host/records/records.h"

#include <stdio.h>
#include <string.h>

size_t ktPathText(const DevAddr* addr, char* buffer) {
    size_t n = 0;
    buffer[0] = 0;
    if (addr) {
        for (int i = 0; i < 16 && addr->w[i] != -1; ++i) {
            const int written =
                snprintf(buffer + n, KT_PATH_TEXT_SIZE - n, "%u,", (unsigned)(uint32_t)addr->w[i]);
            if (written > 0) n += (size_t)written;
        }
    }
    if (n) --n; // the last ','
    buffer[n] = 0;
    return n;
}

void ktWriteLine(PlHandle file, const char* text) {
    if (!text) text = "";
    plWriteFile(file, text, (uint32_t)strlen(text));
    plWriteFile(file, "\r\n", 2);
}
