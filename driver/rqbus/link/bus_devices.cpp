// The senders seen on the bus: filled from the front, never emptied while the device lives.
#include "rqbus/link/rqb_link.h"

bool rqbReadBusDevice(RqbLink* dev, int slot, RqbBusDevice* out) {
    if (!dev || slot < 0 || slot >= RQB_BUS_DEVICES) return false;
    plLockEnter(&dev->tableLock);
    *out = dev->busDevices[slot];
    plLockLeave(&dev->tableLock);
    return out->id != 0;
}
