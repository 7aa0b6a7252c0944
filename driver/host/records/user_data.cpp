// Text line records for the host's user-data collector.
#include "host/records/records.h"

#include <string.h>

namespace {
// Two header bytes, the text and its zero: at most 255 bytes, so the length byte holds the total.
enum { KT_TEXT_RECORD_MAX = 255, KT_TEXT_MAX_CHARS = KT_TEXT_RECORD_MAX - 3 };
} // namespace

void ktAppendText(PortBase* base, const char* text) {
    uint8_t record[256];
    size_t n = 0;
    if (text)
        while (n < KT_TEXT_MAX_CHARS && text[n])
            ++n;
    if (n) memcpy(record + 2, text, n);
    record[2 + n] = 0;
    record[0] = 0;
    record[1] = (uint8_t)(n + 3);
    ktAppendUserData(base, record, (uint32_t)(n + 3));
}
