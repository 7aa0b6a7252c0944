// What the device's layers hand the host record by record: tree rows and subscription lists.
#include "rqbus/link/rqb_link.h"

#include "host/diag/fast_format.h"
#include "host/dft/dft.h"
#include "host/records/records.h"

#include <string.h>

// Extends a row record with the row number's bits 16 to 23 and an optional quality text, then
// queues it on the port; oversized input is dropped silently.
void rqbSendRow(PortBase* port, const uint8_t* record, uint32_t recordLen, uint32_t row, uint8_t quality) {
    if (recordLen >= 256 || row > 0xFFFFFF) return;
    uint8_t buffer[512];
    memcpy(buffer, record, recordLen);
    uint32_t total = recordLen;
    buffer[total++] = (uint8_t)(row >> 16);
    if (quality != RQB_ROW_NO_QUALITY) {
        // "q=%02X" and its zero
        char* text = (char*)buffer + total;
        text[0] = 'q';
        text[1] = '=';
        ktPutHex2(text + 2, quality);
        text[4] = 0;
        total += 5;
    }
    // Capped to fit one byte: a 255-byte record with row byte and quality text totals 261, stored
    // as 255.
    if (recordLen >= 2) buffer[1] = (uint8_t)(total > 255 ? 255 : total);
    ktAppendUserData(port, buffer, total);
}

void RqbSubscriptionBatch::flush() {
    if (count == 0) return;
    if (DftSubscribeFn subscribe = ktDftSubscribe()) subscribe(link->addr.w, count, list);
    // Cleared even without a host function, dropping the entries: add() writes list[count] before
    // testing for full.
    count = 0;
}
