// The senders seen on the bus: filled from the front, never emptied while the device lives.
#include "rqbus/rqb.h"

#include "host/diag/diag.h"

namespace {
constexpr uint16_t kNotEntered = 0xFFFF;
}

uint16_t rqbDeviceGotPacket(RqbDevice* dev, const uint8_t* frame, uint32_t recvSeconds, uint16_t) {
    uint16_t result = kNotEntered;
    PlFault fault{};
    plLockEnter(&dev->tableLock);
    const bool ran = plGuarded(
        [&] {
            const uint32_t id = (uint32_t)frame[2] | (uint32_t)frame[3] << 8 | (uint32_t)frame[4] << 16 |
                                (uint32_t)frame[5] << 24;
            if (!id) return; // 0 marks a free slot
            const uint8_t n = frame[6];
            for (int slot = 0; slot < RQB_BUS_DEVICES; ++slot) {
                RqbBusDevice& entry = dev->busDevices[slot];
                if (entry.id != id && entry.id != 0) continue;
                const bool sqErr = entry.lastTime != 0 && (uint8_t)(entry.lastN + 1) != n;
                entry.id = id;
                entry.lastN = n;
                entry.lastTime = recvSeconds;
                entry.sqErr = sqErr ? 1 : 0;
                result = (uint16_t)slot;
                return;
            }
        },
        &fault);
    plLockLeave(&dev->tableLock);
    if (!ran) ktExceptionFilter("rqbDeviceGotPacket", &fault);
    if (result == kNotEntered) ktDebugf(&dev->addr, "Too many RQ_BUS devices!\n");
    return result;
}

bool rqbReadBusDevice(RqbDevice* dev, int slot, RqbBusDevice* out) {
    if (!dev || slot < 0 || slot >= RQB_BUS_DEVICES) return false;
    plLockEnter(&dev->tableLock);
    *out = dev->busDevices[slot];
    plLockLeave(&dev->tableLock);
    return out->id != 0;
}
