// Analog and status messages: decoding into the entries, traces and publishing.
#include "xalt/xalt.h"
#include "xalt/xalt_access.h"

#include "host/diag/diag.h"
#include "host/diag/fast_format.h"
#include "host/qvs.h"
#include "host/records/records.h"

#include <string.h>

int xaltRecvAnalogs(XaltDevice* dev, uint8_t block, uint8_t first, const uint8_t* msg, uint32_t msgLen,
                    const uint8_t* frame, uint32_t frameLen) {
    if (msgLen < 4) return 0;
    const uint32_t rest = msgLen - 4;
    if (rest < 3) return 0;
    const uint32_t n = msg[4];
    if (n + 1 > rest || (n & 1)) return 0;
    ktTrace(dev->port, &dev->addr, 0, frame, frameLen, ktLang("ANALOGs", "Телеизмерения"));
    const uint32_t now = uxtime();
    // Values that would go past the last analog of the block are dropped.
    for (uint32_t i = 0; i < n / 2 && first + i < XALT_BLOCK_ANALOGS; ++i) {
        xaltSetAnalog(dev, block, first + i, (int16_t)xaltLe16(msg + 5 + 2 * i), now);
    }
    return 1;
}

void xaltSetAnalog(XaltDevice* dev, uint8_t block, uint32_t index, int16_t value, uint32_t now) {
    // "• %s <%u,%u> = %d", without printf: a packet traces every value on a line of its own.
    char text[96];
    static const char kBullet[] = "• ";
    memcpy(text, kBullet, sizeof kBullet - 1);
    static const char kEnglish[] = "ANALOG";
    static const char kRussian[] = "ТИТ";
    char* out = text + sizeof kBullet - 1;
    if (ktEnglish()) {
        memcpy(out, kEnglish, sizeof kEnglish - 1);
        out += sizeof kEnglish - 1;
    } else {
        memcpy(out, kRussian, sizeof kRussian - 1);
        out += sizeof kRussian - 1;
    }
    *out++ = ' ';
    *out++ = '<';
    out = ktPutUnsigned(out, block);
    *out++ = ',';
    out = ktPutUnsigned(out, index);
    memcpy(out, "> = ", 4);
    out += 4;
    if (value < 0) *out++ = '-';
    out = ktPutUnsigned(out, value < 0 ? (uint32_t)(-(int32_t)value) : (uint32_t)value);
    *out = 0;
    ktTraceShown(dev->port, &dev->addr, 0, nullptr, 0, text);
    XaltAnalog* table = dev->analogBlocks[block];
    if (!table || index >= XALT_BLOCK_ANALOGS) return;
    XaltAnalog& entry = table[index];
    if (!entry.configured) return;
    xaltStore(entry.value, value);
    xaltStore(entry.time, now);
    if (entry.tma) ktPutAnalog16(nullptr, entry.tma, value, 1, 0, 0, 0, 0);
}

int xaltRecvStatuses(XaltDevice* dev, const uint8_t* body, uint32_t bodyLen, const uint8_t* frame,
                     uint32_t frameLen) {
    const uint32_t now = uxtime();
    if (bodyLen < 4) return 0;
    const uint32_t word = xaltLe32(body);
    ktTrace(dev->port, &dev->addr, 0, frame, frameLen, ktLang("STATUSes", "Телесигналы"));
    for (uint32_t i = 0; i < XALT_STATUSES; ++i) {
        XaltStatus& entry = dev->statuses[i];
        const uint16_t v = (word >> i) & 1;
        xaltStore(entry.value, v);
        xaltStore(entry.time, now);
        if (entry.tma) ktPutStatus(nullptr, entry.tma, (uint8_t)v, 1, 0, 0, 0, 0, 0);
    }
    return 1;
}
