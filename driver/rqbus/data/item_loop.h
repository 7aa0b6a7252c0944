// The item loop of STATUSes and ANALOGs frames: items are decoded in runs, each run stored in one hold
// of tableLock, then every item of it published and traced in order, with no lock held.
#pragma once

#include "rqbus/data/item_trace.h"
#include "rqbus/data/value_store.h"

#include <string.h>

struct RqbItem {
    const uint8_t* stamp; // null: none
    RqbStamp decoded;
};

// `fixed` is an item's length without its stamp. value(bytes, q, &setValue) gives what to store (setValue
// false: the stored value stays); finish(stored, fault, item) publishes and traces one item. Decoding
// ends at a short item, at object number 0, or at a stamp that does not fit.
template <class Value, class Finish>
void rqbItemLoop(RqbData* dev, uint16_t objectClass, uint32_t fixed, uint32_t recvSeconds,
                 const uint8_t* payload, uint32_t payloadLen, RqbStampCache& stamps, Value value,
                 Finish finish) {
    constexpr uint32_t kStamp = 7;
    constexpr uint32_t kChunk = 64; // items stored per hold of tableLock
    RqbStoreItem stored[kChunk];
    RqbItem items[kChunk];
    PlFault faults[kChunk];
    const uint8_t* bytes = payload;
    const uint8_t* const end = payload + payloadLen;
    bool more = true;
    while (more) {
        uint32_t count = 0;
        while (count < kChunk) {
            const uint32_t left = (uint32_t)(end - bytes);
            if (left < fixed) {
                more = false;
                break;
            }
            const uint16_t number = (uint16_t)(bytes[0] | bytes[1] << 8);
            const uint8_t q = bytes[2];
            if (!number || ((q & 0x08) && left - fixed < kStamp)) {
                more = false;
                break;
            }
            RqbItem& item = items[count];
            RqbStoreItem& s = stored[count];
            if (q & 0x08) {
                item.stamp = bytes + fixed;
                item.decoded = rqbDecodeStampCached(item.stamp, stamps);
                s.time = item.decoded.seconds ? item.decoded.seconds : recvSeconds;
                s.ms = item.decoded.ms;
            } else {
                item.stamp = nullptr;
                memset(&item.decoded, 0, sizeof item.decoded);
                s.time = recvSeconds;
                s.ms = 0;
            }
            bool setValue = true;
            s.value = value(bytes, q, &setValue);
            s.setValue = setValue;
            s.number = number;
            s.q = q;
            ++count;
            bytes += fixed + (item.stamp ? kStamp : 0);
        }
        if (!count) break;
        rqbStoreValues(dev, objectClass, stored, count, faults);
        for (uint32_t i = 0; i < count; ++i)
            finish(stored[i], faults[i], items[i]);
    }
}
