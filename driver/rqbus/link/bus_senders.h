// The senders seen on the bus as each received frame enters its own: inline, every frame does it once.
#pragma once

#include "rqbus/link/rqb_link.h"

namespace rqb_senders {
// Caller holds tableLock. The sender's slot, entering it into the first free one when it is new;
// RQB_NO_SENDER when the list is full. A new one's slot holds the id, the rest as it was (free: zero). Found
// through the index, so 512 senders cost what one does.
inline uint16_t slotOf(RqbLink* dev, uint32_t id) {
    static_assert((RQB_BUS_INDEX & (RQB_BUS_INDEX - 1)) == 0 && RQB_BUS_INDEX > RQB_BUS_DEVICES);
    uint32_t at = (id * 2654435761u) >> 22 & (RQB_BUS_INDEX - 1);
    for (;; at = (at + 1) & (RQB_BUS_INDEX - 1)) { // id is not 0, the mark of a free place
        const RqbBusPlace& place = dev->busIndex[at];
        if (place.id == id) return place.slot;
        if (!place.id) break;
    }
    if (dev->busCount >= RQB_BUS_DEVICES) return RQB_NO_SENDER;
    const uint16_t slot = dev->busCount++;
    dev->busIndex[at] = RqbBusPlace{id, slot};
    dev->busDevices[slot].id = id; // a found one has it already
    return slot;
}
} // namespace rqb_senders

// The frame's sender into the device list (a new one into the first free slot): its slot, or RQB_NO_SENDER
// for sender 0 or a full list. Caller holds tableLock and a guard (the id is read from the frame).
inline uint16_t rqbEnterSender(RqbLink* dev, const uint8_t* frame, uint32_t recvSeconds) {
    const uint32_t id =
        (uint32_t)frame[2] | (uint32_t)frame[3] << 8 | (uint32_t)frame[4] << 16 | (uint32_t)frame[5] << 24;
    if (!id) return RQB_NO_SENDER; // 0 marks a free slot
    const uint8_t n = frame[6];
    const uint16_t slot = rqb_senders::slotOf(dev, id);
    if (slot == RQB_NO_SENDER) return slot;
    RqbBusDevice& entry = dev->busDevices[slot];
    const bool sqErr = entry.lastTime != 0 && (uint8_t)(entry.lastN + 1) != n;
    entry.lastN = n;
    entry.lastTime = recvSeconds;
    entry.sqErr = sqErr ? 1 : 0;
    return slot;
}
