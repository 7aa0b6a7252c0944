// TIME frames: the device's clock, handed to its time corrector.
#include "rqbus/data/rqb_data.h"

void rqbRecvTime(RqbData* dev, const uint8_t* payload, uint32_t payloadLen) {
    if (payloadLen < 4) return;
    const uint32_t seconds = (uint32_t)payload[0] | (uint32_t)payload[1] << 8 | (uint32_t)payload[2] << 16 |
                             (uint32_t)payload[3] << 24;
    // Milliseconds are optional: a payload of 4 or 5 bytes counts as 0. Bytes E7 03 read as 999;
    // E8 03 (1000) drops the whole frame, seconds included.
    const unsigned ms = payloadLen >= 6 ? (unsigned)payload[4] | (unsigned)payload[5] << 8 : 0u;
    if (ms >= 1000) return;
    tcorGotTime(&dev->link->tcor, seconds, (uint16_t)ms, nullptr, 0);
}
