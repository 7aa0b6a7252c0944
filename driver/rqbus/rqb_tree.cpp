// The RQ-BUS device in the host's tree: its lines, and the data of a selected node.
#include "rqbus/rqb.h"

#include "host/diag/diag.h"
#include "host/records/records.h"

#include <stdio.h>

namespace {
// Describes the device node and its four children as text lines in the host's file, and answers a
// request for a selected node by sending its rows. rqbTreeDescribe writes the child numbers as
// literals in its formats, while rqbTreeData dispatches on this enum, so the two must change
// together.
enum { kChildStatuses = 1, kChildAnalogs = 2, kChildControls = 4, kChildDevices = 10 };

void writeLine(PlHandle file, const char* path, const char* format, const char* caption) {
    char line[KT_PATH_TEXT_SIZE + 64];
    char tail[64];
    snprintf(tail, sizeof tail, format, caption);
    snprintf(line, sizeof line, "%s%s", path, tail);
    ktWriteLine(file, line);
}
} // namespace

void rqbTreeDescribe(RqbDevice* dev, PlHandle file) {
    if (!dev) return;
    char path[KT_PATH_TEXT_SIZE];
    ktPathText(&dev->link.addr, path);
    writeLine(file, path, ";3,%s", ktTypeName(&dev->link.addr));
    writeLine(file, path, ",1;4,%s", ktLang("Statuses", "Телесигналы"));
    writeLine(file, path, ",2;4,%s", ktLang("Analogs", "Телеизмерения"));
    writeLine(file, path, ",4;4,%s", ktLang("Controls", "Телеуправления"));
    writeLine(file, path, ",10;3,%s", ktLang("Devices", "Устройства"));
}

void rqbTreeData(RqbDevice* dev, const int32_t* request) {
    if (!dev || !request || request[3] != RQB_DEVTYPE) return;
    // A -1 ends the path, so here the device node itself is selected. Words 3 to 5 of 1, 2, -1
    // select the analogs, and 1, -1 the corrector's report.
    if (request[4] == -1) {
        tcorReport(&dev->link.tcor);
        return;
    }
    if (request[5] != -1) return; // deeper than a child node
    switch (request[4]) {
    case kChildStatuses:
        rqbSendStatusRows(&dev->data);
        break;
    case kChildAnalogs:
        rqbSendAnalogRows(&dev->data);
        break;
    case kChildControls:
        rqbSendControlRows(&dev->control);
        break;
    case kChildDevices:
        rqbSendDeviceRows(&dev->data);
        break;
    default:
        break;
    }
}
