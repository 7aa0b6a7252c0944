// Value records published through the host's dftPutValue.
#include "host/dft/dft.h"
#include "host/records/records.h"

// A zero tma publishes nothing and returns 0.
int ktPutValue(RqbSubscriber* context, uint32_t tma, uint8_t kind, uint8_t bits, const void* value, int valid,
               int invalid, int flagged, uint16_t stateCode, uint32_t time, uint16_t ms) {
    if (tma == 0) return 0;
    ValueRecord record;
    ValueTime stamp;
    const bool withTime =
        ktFillValue(&record, &stamp, tma, kind, bits, value, valid, invalid, flagged, time, ms);
    // The stamp goes along only when ktFillValue returned true; otherwise null is passed. Record
    // and stamp are locals, valid just until this call returns.
    return ktPutRecord(context, &record, withTime ? &stamp : nullptr, stateCode);
}
