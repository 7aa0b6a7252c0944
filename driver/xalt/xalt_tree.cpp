// The device's tree: description lines and the row records of its nodes.
#include "xalt/xalt.h"
#include "xalt/xalt_access.h"

#include "host/diag/diag.h"
#include "host/records/records.h"

#include <stdio.h>
#include <string.h>

namespace {

// Lies outside the block numbers 0..255, so both kinds of node can share one part of the path.
constexpr int32_t kStatusRow = 65535;
// A 16-byte head and one value byte; analog rows carry four value bytes instead.
constexpr size_t kStatusRowBytes = 17;
constexpr size_t kAnalogRowBytes = 20;

// Type, length, number, time, flags and the object's parts: the head shared by both row kinds.
void fillRowHead(uint8_t* row, uint8_t type, uint8_t length, uint16_t number, uint32_t time, uint32_t tma) {
    // Clears the value bytes too, so callers must write the value after the head. The length must
    // be at least 16.
    memset(row, 0, length);
    row[0] = type;
    row[1] = length;
    xaltPutLe16(row + 2, number);
    xaltPutLe32(row + 4, time);
    // Bit 0 is set only when the entry has a non-zero time.
    xaltPutLe16(row + 8, time ? 0x0003 : 0x0002);
    // The object is split into three fields: 0x01020003 gives 1, 2 and 3.
    xaltPutLe16(row + 10, (uint16_t)(tma >> 24));
    xaltPutLe16(row + 12, (uint16_t)((tma >> 16) & 0xFF));
    xaltPutLe16(row + 14, (uint16_t)(tma & 0xFFFF));
}

} // namespace

void xaltTreeDescribe(XaltDevice* dev, PlHandle file) {
    if (!dev) return;
    char path[KT_PATH_TEXT_SIZE];
    ktPathText(&dev->addr, path);
    char line[KT_PATH_TEXT_SIZE + 64];
    snprintf(line, sizeof line, "%s;3,%s", path, ktTypeName(&dev->addr));
    ktWriteLine(file, line);
    for (unsigned b = 0; b < XALT_BLOCKS; ++b) {
        // A table exists only for blocks with a declared analog, so a null entry means there is no
        // node to list.
        if (!dev->analogBlocks[b]) continue;
        snprintf(line, sizeof line, "%s,%u;4,%s %u", path, b, ktLang("Analog block", "Блок ТИТ"), b);
        ktWriteLine(file, line);
    }
    for (const XaltStatus& status : dev->statuses) {
        if (!status.configured) continue;
        snprintf(line, sizeof line, "%s,%u;4,%s", path, (unsigned)kStatusRow,
                 ktLang("Statuses", "Телесигналы"));
        ktWriteLine(file, line);
        // One line stands for all statuses, so the first configured one is enough.
        break;
    }
}

void xaltTreeData(XaltDevice* dev, const int32_t* request) {
    if (!dev || !request || request[3] != XALT_DEVTYPE) return;
    const int32_t row = request[4];
    if (row == -1) {
        tcorReport(&dev->tcor);
    } else if (row == kStatusRow) {
        xaltSendStatusRows(dev);
    } else if (row >= 0 && row < XALT_BLOCKS) {
        xaltSendAnalogRows(dev, (uint32_t)row);
    }
}

// Sends all 32 rows, configured or not, unlike the analog rows, which skip undeclared entries.
void xaltSendStatusRows(XaltDevice* dev) {
    for (uint16_t i = 0; i < XALT_STATUSES; ++i) {
        const XaltStatus& entry = dev->statuses[i];
        uint8_t row[kStatusRowBytes];
        fillRowHead(row, 2, kStatusRowBytes, i, xaltLoad(entry.time), entry.tma);
        // Only the low byte fits the row: 0x0102 is sent as 0x02.
        row[16] = (uint8_t)xaltLoad(entry.value);
        ktAppendUserData(dev->port, row, sizeof row);
    }
}

void xaltSendAnalogRows(XaltDevice* dev, uint32_t block) {
    if (block >= XALT_BLOCKS || !dev->analogBlocks[block]) return;
    const XaltAnalog* table = dev->analogBlocks[block];
    for (uint16_t i = 0; i < XALT_BLOCK_ANALOGS; ++i) {
        const XaltAnalog& entry = table[i];
        // The row number stays the analog's own index, so skipped entries leave gaps in the
        // numbering.
        if (!entry.configured) continue;
        uint8_t row[kAnalogRowBytes];
        fillRowHead(row, 3, kAnalogRowBytes, i, xaltLoad(entry.time), entry.tma);
        // Widened with its sign before being written: -2 goes out as 0xFFFFFFFE.
        xaltPutLe32(row + 16, (uint32_t)(int32_t)xaltLoad(entry.value));
        ktAppendUserData(dev->port, row, sizeof row);
    }
}
