// Row records of the Statuses, Analogs and Controls nodes.
#include "rqbus/rqb.h"

#include "rqbus/data/value_store.h"

#include "host/diag/fast_format.h"
#include "host/records/records.h"

#include <string.h>

namespace {
enum : uint8_t { kStatusRow = 2, kControlRow = 5, kAnalogRow = 6 };
enum : uint32_t { kStatusLen = 17, kAnalogLen = 20, kControlLen = 22, kNoQuality = 0xFF };

// Low byte first and byte by byte, so `at` needs no alignment.
void put16(uint8_t* at, uint32_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    put16(at, value);
    put16(at + 2, value >> 16);
}

// Three 16-bit words: 0x01020003 is written as 1, 2, 3.
void putTma(uint8_t* at, uint32_t tma) {
    put16(at, tma >> 24);
    put16(at + 2, (tma >> 16) & 0xFF);
    put16(at + 4, tma & 0xFFFF);
}

// Bytes 0..15 shared by status and analog rows.
void fillValueRow(RqbDevice* dev, uint8_t* row, uint8_t type, uint16_t number, const RqbValue& entry,
                  bool twoBitRule) {
    row[0] = type;
    put16(row + 2, number);
    put32(row + 4, entry.time);
    uint16_t flags = 0x0002;
    // Bit 0 needs a nonzero time and both top quality bits clear.
    if (entry.time != 0 && (entry.q & 0xC0) == 0) flags |= 0x0001;
    // For statuses the low bits 100 set bit 0 whatever the first test said: q 0x84 fails that test
    // for its top bit, yet ends with flags 0x0003.
    if (twoBitRule && (entry.q & 0x07) == 0x04) flags |= 0x0001;
    put16(row + 8, flags);
    // Otherwise bytes 10..15 keep the zeros the row was initialised with. Only the upper half of
    // the base counts: base 0x01020007 and number 5 give 0x01020005.
    if ((entry.mark & 1) && dev->baseTma) putTma(row + 10, (dev->baseTma & 0xFFFF0000u) | number);
}

// A page at a time: one look-up (and one copy under the lock) per 256 numbers; a page that was never
// allocated holds no entry.
template <class F> void sendValueRows(RqbDevice* dev, uint16_t objectClass, F&& build) {
    // A private copy, so `build` and its host calls run with tableLock released. Each page is
    // consistent in itself, but two pages may show different moments.
    RqbValue entries[256];
    for (uint32_t page = 0; page < 256; ++page) {
        if (!rqbReadPage(dev, objectClass, page, entries)) continue;
        for (uint32_t slot = 0; slot < 256; ++slot) {
            const RqbValue& entry = entries[slot];
            // A configured entry is sent even with time 0; only one with neither time nor mark is
            // skipped.
            if (entry.time == 0 && !(entry.mark & 1)) continue;
            // Page 2, slot 5 becomes number 0x0205, that is 517.
            build((uint16_t)(page << 8 | slot), entry);
        }
    }
}
} // namespace

void rqbSendRow(PortBase* port, const uint8_t* record, uint32_t recordLen, uint32_t row, uint8_t quality) {
    // At most 255 bytes of record, one byte of row number and five of text make 261, well inside
    // the buffer.
    if (recordLen >= 256 || row > 0xFFFFFF) return;
    uint8_t buffer[512];
    memcpy(buffer, record, recordLen);
    uint32_t total = recordLen;
    // Only bits 16..23 go here; the row builders have already put the low 16 in bytes 2..3. For
    // their 16-bit numbers this byte is 0.
    buffer[total++] = (uint8_t)(row >> 16);
    if (quality != kNoQuality) {
        // "q=%02X" and its zero
        char* text = (char*)buffer + total;
        text[0] = 'q';
        text[1] = '=';
        ktPutHex2(text + 2, quality);
        text[4] = 0;
        total += 5;
    }
    // The length byte counts the whole record with what was appended: a status row has 17 + 1 + 5
    // = 23, a control row without quality 22 + 1 = 23.
    if (recordLen >= 2) buffer[1] = (uint8_t)(total > 255 ? 255 : total);
    ktAppendUserData(port, buffer, total);
}

void rqbSendStatusRows(RqbDevice* dev) {
    sendValueRows(dev, HOST_CLASS_STATUS, [&](uint16_t n, const RqbValue& entry) {
        uint8_t row[kStatusLen] = {};
        fillValueRow(dev, row, kStatusRow, n, entry, true);
        row[16] = (uint8_t)entry.value;
        rqbSendRow(dev->port, row, sizeof row, n, entry.q);
    });
}

void rqbSendAnalogRows(RqbDevice* dev) {
    sendValueRows(dev, HOST_CLASS_ANALOG, [&](uint16_t n, const RqbValue& entry) {
        uint8_t row[kAnalogLen] = {};
        fillValueRow(dev, row, kAnalogRow, n, entry, false);
        // The 32 bits go out as stored, with no conversion.
        put32(row + 16, entry.value);
        rqbSendRow(dev->port, row, sizeof row, n, entry.q);
    });
}

void rqbSendControlRows(RqbDevice* dev) {
    for (const RqbControl* control = dev->controls; control; control = control->next) {
        uint8_t row[kControlLen] = {};
        row[0] = kControlRow;
        put16(row + 2, control->number);
        // Both flag bits are constant for controls, which have no time or quality to derive them
        // from.
        put16(row + 8, 0x0003);
        if (control->tma) putTma(row + 10, control->tma);
        rqbSendRow(dev->port, row, sizeof row, control->number, kNoQuality);
    }
}
