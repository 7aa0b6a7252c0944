// STATUSes frames: items of object number, quality byte (carrying the status) and optional time stamp.
#include "rqbus/data/item_loop.h"
#include "rqbus/data/item_quality.h"

#include "host/diag/diag.h"
#include "host/diag/fast_format.h"
#include "host/records/records.h"

#include <string.h>

namespace {
constexpr uint32_t kFixed = 3;

// All a status item's quality byte decides: by bit 2 and bits 1..0, a one-bit status shows bit 0 and a
// two-bit status its state; by the upper bits, the record's flags. `text` is the item's trace after its
// number, ": %s Q%02X".
struct alignas(32) StatusState { // a power of two: an entry found by a shift
    char text[8];
    uint8_t textLen;
    bool known; // false: the stored value stays
    uint8_t published;
    uint16_t stateCode;
    KtItemFlags flags;
};

constexpr StatusState makeState(uint8_t q) {
    constexpr char kHex[] = "0123456789ABCDEF";
    const unsigned low = q & 0x07;
    StatusState s{};
    s.known = low != 4 && low != 7;
    const uint8_t value = (uint8_t)((low & 4) ? (low >> 1) & 1 : low & 1); // 01 off, 10 on
    s.published = s.known ? value : 0xFF;
    s.stateCode = low == 4 ? 0x8001 : low == 7 ? 0x8002 : 0;
    s.flags = rqbItemFlags(HOST_KIND_STATUS, q);
    unsigned n = 0;
    s.text[n++] = ':';
    s.text[n++] = ' ';
    if (s.known) {
        s.text[n++] = (char)('0' + value);
    } else {
        s.text[n++] = low == 4 ? 'B' : 'M';
        s.text[n++] = '!';
    }
    s.text[n++] = ' ';
    s.text[n++] = 'Q';
    s.text[n++] = kHex[q >> 4];
    s.text[n++] = kHex[q & 15];
    s.textLen = (uint8_t)n;
    return s;
}

constexpr auto kStates = rqbQualityTable<StatusState>(makeState);
static_assert(kStates[0x07].textLen == 8 && kStates[0x4D].textLen == 7);

// Publishes and traces one stored (or not stored) item, as the item loop does for each in turn.
// `publishing`: the device has its base TMA and the host its value entry (read once per frame; the TMA is
// set when the device is made).
__attribute__((always_inline)) inline void finishItem(RqbData* dev, bool publishing, RqbItemTrace& trace,
                                                      KtValuePublisher& publisher, RqbStampCache& stamps,
                                                      const RqbStoreItem& stored, const PlFault& fault,
                                                      const RqbItem& item) {
    if (rqbReportStore(dev, stored, fault) && publishing && (stored.mark & 1)) {
        const StatusState& state = kStates[stored.q];
        publisher.putItem(stored.number, state.published, state.flags, state.stateCode, item.decoded.seconds,
                          item.decoded.ms);
    }
    // Read after the host's calls, so that nothing of the item is kept over them.
    const uint16_t number = stored.number;
    const StatusState& state = kStates[stored.q];

    // " (%u: %s Q%02X%s)"
    static_assert(16 + RQB_ITEM_TIME_TEXT_MAX <= RqbItemTrace::RQB_FRAGMENT_MAX);
    char* out = trace.room();
    *out++ = ' ';
    *out++ = '(';
    out = ktPutUnsigned(out, number);
    memcpy(out, state.text, sizeof state.text);
    out += state.textLen;
    if (item.stamp) out = rqbPutItemTime(out, item.stamp, item.decoded, &stamps);
    *out++ = ')';
    trace.commit(out);
}
// What an item stores: the 0 or 1 of its state, none in the "B!" and "M!" states.
// (A lambda rather than a function: the item loop takes it inline.)
constexpr auto statusValue = [](const uint8_t*, uint8_t q, bool* setValue) {
    const StatusState& state = kStates[q];
    *setValue = state.known;
    return (uint32_t)(state.published & 1);
};

// The routine the frame's guard runs for several items: the trace, publisher and stamp cache are its
// frame's.
void decodeStatuses(void* context) {
    RqbFrameItems& c = *static_cast<RqbFrameItems*>(context);
    RqbData* const dev = c.dev;
    // As ktPutStatus publishes at (baseTma AND 0xFFFF0000) + number.
    RqbFinishing& f = c.finishing(&dev->statusesAddr, RQB_TYPE_STATUSES, 1);
    const bool publishing = f.publishing;
    if (rqbItemLoop(
            dev, HOST_CLASS_STATUS, kFixed, c.recvSeconds, c.payload, c.payloadLen, f.stamps, statusValue,
            [&](const RqbStoreItem& stored, const PlFault& fault, const RqbItem& item) {
                finishItem(dev, publishing, f.trace, f.publisher, f.stamps, stored, fault, item);
            },
            c.run, c.resume))
        f.trace.finish();
}
} // namespace

bool rqbRecvStatuses(RqbData* dev, uint32_t recvSeconds, const uint8_t* payload, uint32_t payloadLen,
                     const KtTracer& tracer) {
    if (!rqbSeveralItems(payload, payloadLen, kFixed)) {
        // A fault of its one item is the frame's guard's to take: this handler has no guard of its own.
        RqbItemTrace trace(&dev->statusesAddr, RQB_TYPE_STATUSES, tracer);
        RqbStampCache stamps;
        KtValuePublisher publisher(&dev->link->mainSub, dev->link->baseTma, 1);
        const bool publishing = dev->link->baseTma != 0 && publisher.ready();
        rqbItemAlone(dev, HOST_CLASS_STATUS, kFixed, recvSeconds, payload, payloadLen, stamps, statusValue,
                     [&](const RqbStoreItem& stored, const PlFault& fault, const RqbItem& item) {
                         finishItem(dev, publishing, trace, publisher, stamps, stored, fault, item);
                     });
        trace.finish();
        return true;
    }
    PlFault fault;
    RqbFrameItems frame(dev, recvSeconds, payload, payloadLen, &tracer);
    if (plGuard(decodeStatuses, &frame, &fault)) return true;
    // Reported as the frame's guard reports a fault of this handler, or of its last trace.
    return rqbTakeItemFault(HOST_CLASS_STATUS, decodeStatuses, frame, fault, "rqbGotPacket");
}
