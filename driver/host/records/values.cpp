// Value records published through the host's dftPutValue.
#include "host/dft/dft.h"
#include "host/records/records.h"

int ktPutValue(RqbSubscriber* context, uint32_t tma, uint8_t kind, uint8_t bits, const void* value, int valid,
               int invalid, int flagged, uint16_t stateCode, uint32_t time, uint16_t ms) {
    if (tma == 0) return 0;
    ValueRecord record;
    ValueTime stamp;
    const bool withTime =
        ktFillValue(&record, &stamp, tma, kind, bits, value, valid, invalid, flagged, time, ms);
    return ktPutRecord(context, &record, withTime ? &stamp : nullptr, stateCode);
}

int ktPutAnalog16(RqbSubscriber* context, uint32_t tma, int16_t value, int valid, int invalid, int flagged,
                  uint32_t time, uint16_t ms) {
    const uint16_t v = (uint16_t)value;
    const uint8_t bytes[2] = {(uint8_t)(v & 0xFF), (uint8_t)(v >> 8)};
    return ktPutValue(context, tma, HOST_KIND_ANALOG16, 16, bytes, valid, invalid, flagged, 0, time, ms);
}
