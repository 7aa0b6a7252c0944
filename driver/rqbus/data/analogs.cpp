// ANALOGs frames: items of object number, quality byte, IEEE-754 single value and optional time stamp.
#include "rqbus/data/item_trace.h"
#include "rqbus/data/value_store.h"

#include "host/diag/fast_format.h"
#include "host/diag/guard.h"
#include "host/records/records.h"

#include <string.h>

namespace {
constexpr uint32_t kFixed = 7;
constexpr uint32_t kStamp = 7;
constexpr uint32_t kChunk = 64; // items stored per hold of tableLock

struct Item {
    const uint8_t* stamp; // null: none
    RqbStamp decoded;
};

void finishItem(RqbDevice* dev, RqbItemTrace& trace, KtValuePublisher& publisher, RqbStampCache& stamps,
                const RqbStoreItem& stored, const PlFault& fault, const Item& item) {
    const uint16_t number = stored.number;
    const uint8_t q = stored.q;
    const uint32_t bits = stored.value;
    if (rqbReportStore(dev, stored, fault) && dev->baseTma && (stored.mark & 1))
        publisher.put(number, bits, (q & 0xC0) == 0, (q & 0x80) != 0, (q & 0x30) == 0x30, 0,
                      item.decoded.seconds, item.decoded.ms);

    // " (%u: %f Q%02X%s)"
    float value;
    memcpy(&value, &bits, sizeof value);
    static_assert(13 + KT_FIXED6_MAX + RQB_ITEM_TIME_TEXT_MAX <= RqbItemTrace::RQB_FRAGMENT_MAX);
    char* out = trace.room();
    *out++ = ' ';
    *out++ = '(';
    out = ktPutUnsigned(out, number);
    *out++ = ':';
    *out++ = ' ';
    out = ktPutFixed6(out, value);
    *out++ = ' ';
    *out++ = 'Q';
    out = ktPutHex2(out, q);
    if (item.stamp) out = rqbPutItemTime(out, item.stamp, item.decoded, &stamps);
    *out++ = ')';
    trace.commit(out);
}

void decodeAnalogs(RqbDevice* dev, uint32_t recvSeconds, const uint8_t* payload, uint32_t payloadLen) {
    RqbItemTrace trace(dev, &dev->analogsAddr, 1);
    RqbStoreItem stored[kChunk];
    Item items[kChunk];
    PlFault faults[kChunk];
    RqbStampCache stamps;
    // As ktPutAnalogFloat publishes at (baseTma AND 0xFFFF0000) + number, the value's bits as received.
    KtValuePublisher publisher(&dev->mainSub, dev->baseTma, RQB_KIND_FLOAT, 32);
    uint32_t at = 0;
    bool more = true;
    while (more) {
        // Decode a run of items, store them in one hold of the lock, then publish and trace each.
        uint32_t count = 0;
        while (count < kChunk) {
            if (payloadLen - at < kFixed) {
                more = false;
                break;
            }
            const uint8_t* bytes = payload + at;
            const uint16_t number = (uint16_t)(bytes[0] | bytes[1] << 8);
            const uint8_t q = bytes[2];
            if (!number || ((q & 0x08) && payloadLen - at - kFixed < kStamp)) {
                more = false;
                break;
            }
            const uint32_t valueBits = (uint32_t)bytes[3] | (uint32_t)bytes[4] << 8 |
                                       (uint32_t)bytes[5] << 16 | (uint32_t)bytes[6] << 24;
            Item& item = items[count];
            if (q & 0x08) {
                item.stamp = bytes + kFixed;
                item.decoded = rqbDecodeStampCached(item.stamp, stamps);
            } else {
                item.stamp = nullptr;
                item.decoded = RqbStamp{0, 0, 0};
            }
            RqbStoreItem& s = stored[count];
            s.value = valueBits;
            s.time = item.decoded.seconds ? item.decoded.seconds : recvSeconds;
            s.ms = item.decoded.ms;
            s.number = number;
            s.q = q;
            s.setValue = 1;
            ++count;
            at += kFixed + (item.stamp ? kStamp : 0);
        }
        if (!count) break;
        rqbStoreValues(dev, RQB_CLASS_ANALOG, stored, count, faults);
        for (uint32_t i = 0; i < count; ++i)
            finishItem(dev, trace, publisher, stamps, stored[i], faults[i], items[i]);
    }
    trace.finish();
}
} // namespace

void rqbRecvAnalogS(RqbDevice* dev, uint32_t recvSeconds, const uint8_t* payload, uint32_t payloadLen) {
    ktGuard("rqbRecvAnalogS", [&] { decodeAnalogs(dev, recvSeconds, payload, payloadLen); });
}
