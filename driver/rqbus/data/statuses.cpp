// STATUSes frames: items of object number, quality byte (carrying the status) and optional time stamp.
#include "rqbus/data/item_trace.h"
#include "rqbus/data/value_store.h"

#include "host/records/records.h"

#include <stdio.h>

namespace {
constexpr uint32_t kFixed = 3;
constexpr uint32_t kStamp = 7;

struct StatusState {
    const char* shown;
    bool known; // false: the stored value stays
    uint8_t value;
    uint8_t published;
    uint16_t stateCode;
};

StatusState stateOf(uint8_t q) {
    if (!(q & 0x04)) return q & 1 ? StatusState{"1", true, 1, 1, 0} : StatusState{"0", true, 0, 0, 0};
    switch (q & 0x03) {
    case 0:
        return {"B!", false, 0, 0xFF, 0x8001};
    case 1:
        return {"0", true, 0, 0, 0};
    case 2:
        return {"1", true, 1, 1, 0};
    default:
        return {"M!", false, 0, 0xFF, 0x8002};
    }
}
} // namespace

void rqbRecvStatuses(RqbDevice* dev, uint32_t recvSeconds, const uint8_t* payload, uint32_t payloadLen) {
    RqbItemTrace trace(dev, &dev->statusesAddr, 2);
    uint32_t at = 0;
    while (payloadLen - at >= kFixed) {
        const uint8_t* item = payload + at;
        const uint16_t number = (uint16_t)(item[0] | item[1] << 8);
        if (!number) break;
        const uint8_t q = item[2];
        const uint8_t* stamp = nullptr;
        if (q & 0x08) {
            if (payloadLen - at - kFixed < kStamp) break;
            stamp = item + kFixed;
        }
        const RqbStamp decoded = stamp ? rqbDecodeTimeStamp(stamp) : RqbStamp{0, 0, 0};
        const StatusState state = stateOf(q);

        RqbValueUpdate update{state.known, state.value, decoded.seconds ? decoded.seconds : recvSeconds,
                              decoded.ms, q};
        RqbValue entry{};
        if (rqbStoreValue(dev, RQB_CLASS_STATUS, number, update, &entry) && dev->baseTma && (entry.mark & 1))
            ktPutStatus(&dev->mainSub, (dev->baseTma & 0xFFFF0000u) + number, state.published,
                        (q & 0xC0) == 0, (q & 0x80) != 0, (q & 0x30) == 0x30, state.stateCode,
                        decoded.seconds, decoded.ms);

        char timeText[80];
        rqbItemTimeText(stamp, timeText);
        char fragment[160];
        snprintf(fragment, sizeof fragment, " (%u: %s Q%02X%s)", (unsigned)number, state.shown, (unsigned)q,
                 timeText);
        trace.add(fragment);
        at += kFixed + (stamp ? kStamp : 0);
    }
    trace.finish();
}
