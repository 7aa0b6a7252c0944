// Value records published through the host's dftPutValue.
#include "host/dft/dft.h"
#include "host/records/records.h"

#include <string.h>

int ktPutValue(RqbSubscriber* context, uint32_t tma, uint8_t kind, uint8_t bits, const void* value, int valid,
               int invalid, int flagged, uint16_t stateCode, uint32_t time, uint16_t ms) {
    if (tma == 0) return 0;
    ValueRecord record;
    ValueTime stamp;
    memset(&record, 0, sizeof record);
    memset(&stamp, 0, sizeof stamp);
    record.tmaA = (uint16_t)(tma >> 24);
    record.tmaB = (uint16_t)((tma >> 16) & 0xFF);
    record.tmaC = (uint16_t)(tma & 0xFFFF);
    record.kind = kind;
    record.bits = bits;
    size_t bytes = ((size_t)bits + 7) / 8;
    if (bytes > sizeof record.value) bytes = sizeof record.value;
    if (value && bytes) memcpy(record.value, value, bytes);

    bool withTime = false;
    if (time != 0) {
        stamp.time = time;
        stamp.ms = ms;
        withTime = true;
    }
    if (invalid) {
        record.kind |= 1;
        record.quality |= RQB_QUALITY_NOT_VALID;
        stamp.flags |= RQB_TIME_FLAG_INVALID;
        withTime = true;
    } else if (!valid) {
        record.kind |= 1;
        record.quality |= RQB_QUALITY_NOT_VALID;
    }
    if (flagged) {
        record.kind |= 1;
        record.quality |= RQB_QUALITY_FLAGGED;
    }

    DftPutValueFn put = ktDftPutValue();
    if (!put) return 0;
    return put(&record, withTime ? &stamp : nullptr, stateCode, context);
}

int ktPutStatus(RqbSubscriber* context, uint32_t tma, uint8_t value, int valid, int invalid, int flagged,
                uint16_t stateCode, uint32_t time, uint16_t ms) {
    return ktPutValue(context, tma, RQB_KIND_STATUS, 1, &value, valid, invalid, flagged, stateCode, time, ms);
}

int ktPutAnalog16(RqbSubscriber* context, uint32_t tma, int16_t value, int valid, int invalid, int flagged,
                  uint32_t time, uint16_t ms) {
    const uint16_t v = (uint16_t)value;
    const uint8_t bytes[2] = {(uint8_t)(v & 0xFF), (uint8_t)(v >> 8)};
    return ktPutValue(context, tma, RQB_KIND_ANALOG16, 16, bytes, valid, invalid, flagged, 0, time, ms);
}

int ktPutAnalogFloat(RqbSubscriber* context, uint32_t tma, uint32_t valueBits, int valid, int invalid,
                     int flagged, uint32_t time, uint16_t ms) {
    const uint8_t bytes[4] = {(uint8_t)(valueBits & 0xFF), (uint8_t)((valueBits >> 8) & 0xFF),
                              (uint8_t)((valueBits >> 16) & 0xFF), (uint8_t)(valueBits >> 24)};
    return ktPutValue(context, tma, RQB_KIND_FLOAT, 32, bytes, valid, invalid, flagged, 0, time, ms);
}
