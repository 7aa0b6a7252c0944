// Text rows of the Devices node: one per sender seen on the bus.
#include "rqbus/data/rqb_data.h"

#include "host/qvs.h"
#include "host/records/records.h"

#include <stdio.h>

void rqbSendDeviceRows(RqbData* dev) {
    for (int slot = 0; slot < RQB_BUS_DEVICES; ++slot) {
        RqbBusDevice entry;
        if (!rqbReadBusDevice(dev->link, slot, &entry)) break; // filled from the front: the rest are free
        char timeText[64] = "";
        sprint_uxtime(entry.lastTime, timeText);
        timeText[sizeof timeText - 1] = 0;
        char text[160];
        snprintf(text, sizeof text, "*FACE%02X%02X%02X%02X:  { NP=%u%s %s }", (unsigned)(entry.id & 0xFF),
                 (unsigned)(entry.id >> 8 & 0xFF), (unsigned)(entry.id >> 16 & 0xFF),
                 (unsigned)(entry.id >> 24), (unsigned)entry.lastN, entry.sqErr ? " SQERR" : "", timeText);
        ktAppendText(dev->link->port, text);
    }
}
