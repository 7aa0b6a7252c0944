// STATUSes frames: items of object number, quality byte (carrying the status) and optional time stamp.
#include "rqbus/data/item_loop.h"

#include "host/diag/diag.h"
#include "host/diag/fast_format.h"
#include "host/records/records.h"

#include <string.h>

namespace {
constexpr uint32_t kFixed = 3;

struct StatusState {
    char shown[3];
    uint8_t shownLen;
    bool known; // false: the stored value stays
    uint8_t value;
    uint8_t published;
    uint16_t stateCode;
};

// By q bit 2 and bits 1..0: a one-bit status shows bit 0, a two-bit status its state.
constexpr StatusState kStates[8] = {
    {"0", 1, true, 0, 0, 0}, {"1", 1, true, 1, 1, 0},           {"0", 1, true, 0, 0, 0},
    {"1", 1, true, 1, 1, 0}, {"B!", 2, false, 0, 0xFF, 0x8001}, {"0", 1, true, 0, 0, 0},
    {"1", 1, true, 1, 1, 0}, {"M!", 2, false, 0, 0xFF, 0x8002},
};

inline const StatusState& stateOf(uint8_t q) {
    return kStates[q & 0x07];
}

// Publishes and traces one stored (or not stored) item, as the item loop does for each in turn.
// `publishing`: the device has its base TMA (read once per frame; it is set when the device is made).
void finishItem(RqbDevice* dev, bool publishing, RqbItemTrace& trace, KtValuePublisher& publisher,
                RqbStampCache& stamps, const RqbStoreItem& stored, const PlFault& fault,
                const RqbItem& item) {
    const uint16_t number = stored.number;
    const uint8_t q = stored.q;
    const StatusState& state = stateOf(q);
    if (rqbReportStore(dev, stored, fault) && publishing && (stored.mark & 1))
        publisher.put(number, state.published, (q & 0xC0) == 0, (q & 0x80) != 0, (q & 0x30) == 0x30,
                      state.stateCode, item.decoded.seconds, item.decoded.ms);

    // " (%u: %s Q%02X%s)"
    static_assert(16 + RQB_ITEM_TIME_TEXT_MAX <= RqbItemTrace::RQB_FRAGMENT_MAX);
    char* out = trace.room();
    *out++ = ' ';
    *out++ = '(';
    out = ktPutUnsigned(out, number);
    *out++ = ':';
    *out++ = ' ';
    out[0] = state.shown[0];
    out[1] = state.shown[1];
    out += state.shownLen;
    *out++ = ' ';
    *out++ = 'Q';
    out = ktPutHex2(out, q);
    if (item.stamp) out = rqbPutItemTime(out, item.stamp, item.decoded, &stamps);
    *out++ = ')';
    trace.commit(out);
}
} // namespace

void rqbRecvStatuses(RqbDevice* dev, uint32_t recvSeconds, const uint8_t* payload, uint32_t payloadLen,
                     const KtTracer& tracer) {
    RqbItemTrace trace(&dev->statusesAddr, RQB_TYPE_STATUSES, tracer);
    RqbStampCache stamps;
    // As ktPutStatus publishes at (baseTma AND 0xFFFF0000) + number.
    const bool publishing = dev->baseTma != 0;
    KtValuePublisher publisher(&dev->mainSub, dev->baseTma, HOST_KIND_STATUS, 1);
    rqbItemLoop(
        dev, HOST_CLASS_STATUS, kFixed, recvSeconds, payload, payloadLen, stamps,
        [](const uint8_t*, uint8_t q, bool* setValue) {
            const StatusState& state = stateOf(q);
            *setValue = state.known;
            return (uint32_t)state.value;
        },
        [&](const RqbStoreItem& stored, const PlFault& fault, const RqbItem& item) {
            finishItem(dev, publishing, trace, publisher, stamps, stored, fault, item);
        });
    trace.finish();
}
