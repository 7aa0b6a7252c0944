// ANALOGs frames: items of object number, quality byte, IEEE-754 single value and optional time stamp.
#include "rqbus/data/item_loop.h"
#include "rqbus/data/item_quality.h"

#include "host/diag/fast_format.h"
#include "host/diag/guard.h"
#include "host/records/records.h"

#include <string.h>

namespace {
constexpr uint32_t kFixed = 7;
constexpr auto kFlags =
    rqbQualityTable<KtItemFlags>([](uint8_t q) { return rqbItemFlags(HOST_KIND_FLOAT, q); });

// `publishing`: the device has its base TMA and the host its value entry (read once per frame; the TMA is
// set when the device is made).
__attribute__((always_inline)) inline void finishItem(RqbData* dev, bool publishing, RqbItemTrace& trace,
                                                      KtValuePublisher& publisher, RqbStampCache& stamps,
                                                      const RqbStoreItem& stored, const PlFault& fault,
                                                      const RqbItem& item) {
    if (rqbReportStore(dev, stored, fault) && publishing && (stored.mark & 1))
        publisher.putItem(stored.number, stored.value, kFlags[stored.q], 0, item.decoded.seconds,
                          item.decoded.ms);
    // Read after the host's calls, so that nothing of the item is kept over them.
    const uint16_t number = stored.number;
    const uint8_t q = stored.q;
    const uint32_t bits = stored.value;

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

// The guard's routine, for a payload of one item or of several: the trace, stamp cache and publisher are
// its frame's, and each form is compiled for its own loop.
template <bool kSeveral> void decodeAnalogs(void* context) {
    RqbFrameItems& c = *static_cast<RqbFrameItems*>(context);
    RqbData* const dev = c.dev;
    // As ktPutAnalogFloat publishes at (baseTma AND 0xFFFF0000) + number, the value's bits as received.
    RqbFinishing& f = c.finishing(&dev->analogsAddr, RQB_TYPE_ANALOGS, 32);
    const bool publishing = f.publishing;
    auto value = [](const uint8_t* bytes, uint8_t, bool*) {
        return (uint32_t)bytes[3] | (uint32_t)bytes[4] << 8 | (uint32_t)bytes[5] << 16 |
               (uint32_t)bytes[6] << 24;
    };
    auto finish = [&](const RqbStoreItem& stored, const PlFault& fault, const RqbItem& item) {
        finishItem(dev, publishing, f.trace, f.publisher, f.stamps, stored, fault, item);
    };
    if (kSeveral) {
        if (!rqbItemLoop(dev, HOST_CLASS_ANALOG, kFixed, c.recvSeconds, c.payload, c.payloadLen, f.stamps,
                         value, finish, c.run, c.resume))
            return;
    } else {
        rqbItemAlone(dev, HOST_CLASS_ANALOG, kFixed, c.recvSeconds, c.payload, c.payloadLen, f.stamps, value,
                     finish);
    }
    f.trace.finish();
}
} // namespace

void rqbRecvAnalogS(RqbData* dev, uint32_t recvSeconds, const uint8_t* payload, uint32_t payloadLen,
                    const KtTracer& tracer) {
    PlFault fault;
    // The last item trace runs in this guard, which takes a fault of it as the trace's (rqbTakeItemFault).
    uint8_t lastTrace = 0;
    KtTracer own = tracer;
    own.lastCall = &lastTrace;
    RqbFrameItems frame(dev, recvSeconds, payload, payloadLen, &own);
    const PlGuardFn routine =
        rqbSeveralItems(payload, payloadLen, kFixed) ? &decodeAnalogs<true> : &decodeAnalogs<false>;
    if (!plGuard(routine, &frame, &fault))
        rqbTakeItemFault(HOST_CLASS_ANALOG, routine, frame, fault, "rqbRecvAnalogS");
}
