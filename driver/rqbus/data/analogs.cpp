// ANALOGs frames: items of object number, quality byte, IEEE-754 single value and optional time stamp.
#include "rqbus/data/item_trace.h"
#include "rqbus/data/value_store.h"

#include "host/diag/guard.h"
#include "host/records/records.h"

#include <stdio.h>
#include <string.h>

namespace {
constexpr uint32_t kFixed = 7;
constexpr uint32_t kStamp = 7;

void decodeAnalogs(RqbDevice* dev, uint32_t recvSeconds, const uint8_t* payload, uint32_t payloadLen) {
    RqbItemTrace trace(dev, &dev->analogsAddr, 1);
    uint32_t at = 0;
    while (payloadLen - at >= kFixed) {
        const uint8_t* item = payload + at;
        const uint16_t number = (uint16_t)(item[0] | item[1] << 8);
        if (!number) break;
        const uint8_t q = item[2];
        const uint32_t bits =
            (uint32_t)item[3] | (uint32_t)item[4] << 8 | (uint32_t)item[5] << 16 | (uint32_t)item[6] << 24;
        const uint8_t* stamp = nullptr;
        if (q & 0x08) {
            if (payloadLen - at - kFixed < kStamp) break;
            stamp = item + kFixed;
        }
        const RqbStamp decoded = stamp ? rqbDecodeTimeStamp(stamp) : RqbStamp{0, 0, 0};

        RqbValueUpdate update{true, bits, decoded.seconds ? decoded.seconds : recvSeconds, decoded.ms, q};
        RqbValue entry{};
        if (rqbStoreValue(dev, RQB_CLASS_ANALOG, number, update, &entry) && dev->baseTma && (entry.mark & 1))
            ktPutAnalogFloat(&dev->mainSub, (dev->baseTma & 0xFFFF0000u) + number, bits, (q & 0xC0) == 0,
                             (q & 0x80) != 0, (q & 0x30) == 0x30, decoded.seconds, decoded.ms);

        float value;
        memcpy(&value, &bits, sizeof value);
        char timeText[80];
        rqbItemTimeText(stamp, timeText);
        char fragment[160];
        snprintf(fragment, sizeof fragment, " (%u: %f Q%02X%s)", (unsigned)number, (double)value, (unsigned)q,
                 timeText);
        trace.add(fragment);
        at += kFixed + (stamp ? kStamp : 0);
    }
    trace.finish();
}
} // namespace

void rqbRecvAnalogS(RqbDevice* dev, uint32_t recvSeconds, const uint8_t* payload, uint32_t payloadLen) {
    ktGuard("rqbRecvAnalogS", [&] { decodeAnalogs(dev, recvSeconds, payload, payloadLen); });
}
