// Records handed to the host: value records, user-data records, tree lines.
#pragma once

#include "host/dft/dft.h"
#include "host/channel/channel.h"

#include <stddef.h>
#include <string.h>

// What a value's quality conditions make of its record: the kind's bit 0 and the quality byte, and the
// time part's flags. Invalid implies not valid and asks for a time part; any condition sets kind bit 0.
struct KtValueFlags {
    uint8_t kindBit;
    uint8_t quality;
    uint8_t timeFlags;
    uint8_t invalid;
};
constexpr KtValueFlags ktValueFlags(bool valid, bool invalid, bool flagged) {
    const uint8_t notValid = (invalid || !valid) ? 1 : 0;
    const uint8_t isFlagged = flagged ? 1 : 0;
    return KtValueFlags{(uint8_t)(notValid | isFlagged),
                        (uint8_t)(notValid * HOST_QUALITY_NOT_VALID | isFlagged * HOST_QUALITY_FLAGGED),
                        (uint8_t)(invalid ? HOST_TIME_FLAG_INVALID : 0), (uint8_t)(invalid ? 1 : 0)};
}
// The same for the records of one kind: the record's kind byte whole (the kind with bit 0 of the
// conditions), then its quality byte, as they lie in the record, so that a publisher copies them as one.
struct KtItemFlags {
    uint8_t kind;
    uint8_t quality;
    uint8_t timeFlags;
    uint8_t invalid;
};
constexpr KtItemFlags ktItemFlags(uint8_t kind, const KtValueFlags& f) {
    return KtItemFlags{(uint8_t)(kind | f.kindBit), f.quality, f.timeFlags, f.invalid};
}

// A value record and its time part as dftPutValue receives them; false: the record goes without time.
inline bool ktFillValue(ValueRecord* record, ValueTime* stamp, uint32_t tma, uint8_t kind, uint8_t bits,
                        const void* value, int valid, int invalid, int flagged, uint32_t time, uint16_t ms) {
    record->tmaA = (uint16_t)(tma >> 24);
    record->tmaB = (uint16_t)((tma >> 16) & 0xFF);
    record->tmaC = (uint16_t)(tma & 0xFFFF);
    record->bits = bits;
    memset(record->value, 0, sizeof record->value);
    size_t bytes = ((size_t)bits + 7) / 8;
    if (bytes > sizeof record->value) bytes = sizeof record->value;
    if (value && bytes) memcpy(record->value, value, bytes);
    const KtValueFlags f = ktValueFlags(valid, invalid, flagged);
    record->kind = (uint8_t)(kind | f.kindBit);
    record->quality = f.quality;
    stamp->time = time;
    stamp->ms = time != 0 ? ms : 0;
    stamp->flags = f.timeFlags;
    return time != 0 || f.invalid;
}
// Hands a filled record to the host's dftPutValue; 0 without a table or entry.
inline int ktPutRecord(RqbSubscriber* context, const ValueRecord* record, const ValueTime* stamp,
                       uint16_t stateCode) {
    DftPutValueFn put = ktDftPutValue();
    return put ? put(record, stamp, stateCode, context) : 0;
}

// The value records of one frame's items: the parts that stay from item to item, and the host's entry,
// are taken once. putItem() hands over the same record that ktPutValue builds for (tmaHigh | c), its kind
// the one of the item's flags.
class KtValuePublisher {
  public:
    KtValuePublisher(RqbSubscriber* context, uint32_t tmaHigh, uint8_t bits)
        : context_(context), host_(ktDftPutValue()), tmaHigh_(tmaHigh & 0xFFFF0000u) {
        record_.tmaA = (uint16_t)(tmaHigh_ >> 24);
        record_.tmaB = (uint16_t)((tmaHigh_ >> 16) & 0xFF);
        record_.bits = bits;
    }
    // The host's entry; a publisher without one publishes nothing.
    bool ready() const { return host_ != nullptr; }
    // For a caller that asked ready(), with c never 0 and the milliseconds 0 when the time is: the receive
    // path's items. value: (bits + 7) / 8 bytes, at most 4, as ktPutValue takes them.
    void putItem(uint16_t c, uint32_t valueBytes, const KtItemFlags& flags, uint16_t stateCode, uint32_t time,
                 uint16_t ms) {
        static_assert(offsetof(ValueRecord, quality) == offsetof(ValueRecord, kind) + 1 &&
                          offsetof(KtItemFlags, quality) == offsetof(KtItemFlags, kind) + 1,
                      "kind and quality side by side");
        record_.tmaC = c;
        memcpy(&record_.kind, &flags.kind, 2); // and the quality
        const uint8_t v[4] = {(uint8_t)valueBytes, (uint8_t)(valueBytes >> 8), (uint8_t)(valueBytes >> 16),
                              (uint8_t)(valueBytes >> 24)};
        memcpy(record_.value, v, sizeof v);
        ValueTime stamp;
        stamp.time = time;
        stamp.ms = ms;
        stamp.flags = flags.timeFlags;
        host_(&record_, time != 0 || flags.invalid ? &stamp : nullptr, stateCode, context_);
    }

  private:
    RqbSubscriber* context_;
    DftPutValueFn host_;
    uint32_t tmaHigh_;
    ValueRecord record_;
};

int ktPutValue(RqbSubscriber* context, uint32_t tma, uint8_t kind, uint8_t bits, const void* value, int valid,
               int invalid, int flagged, uint16_t stateCode, uint32_t time, uint16_t ms);
// The receive path publishes every configured item: these two are built in place.
inline int ktPutStatus(RqbSubscriber* context, uint32_t tma, uint8_t value, int valid, int invalid,
                       int flagged, uint16_t stateCode, uint32_t time, uint16_t ms) {
    if (tma == 0) return 0;
    ValueRecord record;
    ValueTime stamp;
    const bool withTime =
        ktFillValue(&record, &stamp, tma, HOST_KIND_STATUS, 1, &value, valid, invalid, flagged, time, ms);
    return ktPutRecord(context, &record, withTime ? &stamp : nullptr, stateCode);
}
inline int ktPutAnalog16(RqbSubscriber* context, uint32_t tma, int16_t value, int valid, int invalid,
                         int flagged, uint32_t time, uint16_t ms) {
    if (tma == 0) return 0;
    const uint16_t v = (uint16_t)value;
    const uint8_t bytes[2] = {(uint8_t)(v & 0xFF), (uint8_t)(v >> 8)};
    ValueRecord record;
    ValueTime stamp;
    const bool withTime =
        ktFillValue(&record, &stamp, tma, HOST_KIND_ANALOG16, 16, bytes, valid, invalid, flagged, time, ms);
    return ktPutRecord(context, &record, withTime ? &stamp : nullptr, 0);
}
// The value travels as its IEEE-754 bits, so no floating-point register can alter them.
inline int ktPutAnalogFloat(RqbSubscriber* context, uint32_t tma, uint32_t valueBits, int valid, int invalid,
                            int flagged, uint32_t time, uint16_t ms) {
    if (tma == 0) return 0;
    const uint8_t bytes[4] = {(uint8_t)(valueBits & 0xFF), (uint8_t)((valueBits >> 8) & 0xFF),
                              (uint8_t)((valueBits >> 16) & 0xFF), (uint8_t)(valueBits >> 24)};
    ValueRecord record;
    ValueTime stamp;
    const bool withTime =
        ktFillValue(&record, &stamp, tma, HOST_KIND_FLOAT, 32, bytes, valid, invalid, flagged, time, ms);
    return ktPutRecord(context, &record, withTime ? &stamp : nullptr, 0);
}

void ktAppendText(PortBase* base, const char* text);
enum { KT_PATH_TEXT_SIZE = 16 * 11 + 1 };
size_t ktPathText(const DevAddr* addr, char* buffer); // "10,1,2,1"; returns its length
void ktWriteLine(PlHandle file, const char* text);    // text, then CR LF
