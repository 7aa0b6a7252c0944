// Row records of the Statuses and Analogs nodes.
#include "rqbus/data/rqb_data.h"

#include "rqbus/data/value_store.h"

#include "host/records/records.h"

#include <string.h>

namespace {
enum : uint8_t { kStatusRow = 2, kAnalogRow = 6 };
enum : uint32_t { kStatusLen = 17, kAnalogLen = 20 };

// Low half first, high half two bytes on; the first call passes the whole value and relies on
// rqbPutRow16 keeping its low 16 bits.
void put32(uint8_t* at, uint32_t value) {
    rqbPutRow16(at, value);
    rqbPutRow16(at + 2, value >> 16);
}

// Bytes 0..15 shared by status and analog rows.
void fillValueRow(RqbData* dev, uint8_t* row, uint8_t type, uint16_t number, const RqbValue& entry,
                  bool twoBitRule) {
    row[0] = type;
    rqbPutRow16(row + 2, number);
    put32(row + 4, entry.time);
    uint16_t flags = 0x0002;
    if (entry.time != 0 && (entry.q & 0xC0) == 0) flags |= 0x0001;
    // A status with low bits 100 gets bit 0 whatever its upper bits: q 0x84 gives 0x0003 here, but
    // 0x0002 in an analog row.
    if (twoBitRule && (entry.q & 0x07) == 0x04) flags |= 0x0001;
    rqbPutRow16(row + 8, flags);
    // Otherwise the address keeps the zeros of the caller's row. The base's low half is masked
    // off, so 0x01020000 with number 5 gives 0x01020005.
    if ((entry.mark & 1) && dev->link->baseTma)
        rqbPutRowTma(row + 10, (dev->link->baseTma & 0xFFFF0000u) | number);
}

// A page at a time: one look-up (and one copy under the lock) per 256 numbers; a page that was never
// allocated holds no entry.
template <class F> void sendValueRows(RqbData* dev, uint16_t objectClass, F&& build) {
    // A copy, so `build` sends its rows with tableLock already released.
    RqbValue entries[256];
    for (uint32_t page = 0; page < 256; ++page) {
        if (!rqbReadPage(dev, objectClass, page, entries)) continue;
        for (uint32_t slot = 0; slot < 256; ++slot) {
            const RqbValue& entry = entries[slot];
            // Configured entries get a row even before their first value, with time 0.
            if (entry.time == 0 && !(entry.mark & 1)) continue;
            build((uint16_t)(page << 8 | slot), entry);
        }
    }
}
} // namespace

void rqbSendStatusRows(RqbData* dev) {
    sendValueRows(dev, HOST_CLASS_STATUS, [&](uint16_t n, const RqbValue& entry) {
        // Zeroed for each entry, since fillValueRow leaves byte 1, and sometimes the address,
        // unwritten.
        uint8_t row[kStatusLen] = {};
        fillValueRow(dev, row, kStatusRow, n, entry, true);
        row[16] = (uint8_t)entry.value;
        rqbSendRow(dev->link->port, row, sizeof row, n, entry.q);
    });
}

void rqbSendAnalogRows(RqbData* dev) {
    sendValueRows(dev, HOST_CLASS_ANALOG, [&](uint16_t n, const RqbValue& entry) {
        uint8_t row[kAnalogLen] = {};
        fillValueRow(dev, row, kAnalogRow, n, entry, false);
        put32(row + 16, entry.value);
        rqbSendRow(dev->link->port, row, sizeof row, n, entry.q);
    });
}
