// Recognition of the unit's messages: time, analogs and statuses, bare or behind the unit address header.
#include "xalt/xalt.h"
#include "xalt/xalt_access.h"

#include "host/diag/diag.h"
#include "host/diag/fast_format.h"

#include <string.h>

namespace {

const uint8_t kTimeSignature[4] = {0x01, 0x18, 0x80, 0x01};
const uint8_t kStatusSignature[5] = {'D', ' ', 0x00, 0x00, 0x08};
constexpr uint32_t kHeader = 6;

// Reads four bytes. The top two bits of the last must be 10: 0x85 matches and its low six bits
// give analog 5, while 0xC5 does not match.
bool isAnalog(const uint8_t* msg) {
    return msg[0] == 'H' && (msg[3] & 0xC0) == 0x80;
}

} // namespace

int xaltGotPacket(XaltDevice* dev, const uint8_t* data, uint32_t len) {
    if (!dev || !data || len < 7) return 0;
    if (len >= 11 && memcmp(data, kTimeSignature, 4) == 0) return xaltRecvTime(dev, data, len, data, len);
    // 17 is the 6 header bytes plus the 11 a time message needs. A matching message behind a
    // rejected header ends the search; the bare forms are not tried.
    if (len >= 17 && memcmp(data + kHeader, kTimeSignature, 4) == 0) {
        if (!xaltCheckHeader(dev, data)) return 0;
        return xaltRecvTime(dev, data + kHeader, len - kHeader, data, len);
    }
    if (len >= 11 && isAnalog(data + kHeader)) {
        if (!xaltCheckHeader(dev, data)) return 0;
        // Bytes 8 and 9 of the frame are bytes 2 and 3 of the message behind the header.
        return xaltRecvAnalogs(dev, data[8], data[9] & 0x3F, data + kHeader, len - kHeader, data, len);
    }
    if (isAnalog(data)) return xaltRecvAnalogs(dev, data[2], data[3] & 0x3F, data, len, data, len);
    if (len >= 12 && memcmp(data + kHeader, kStatusSignature, 5) == 0) {
        if (!xaltCheckHeader(dev, data)) return 0;
        return xaltRecvStatuses(dev, data + kHeader + 5, len - kHeader - 5, data, len);
    }
    // The length check at the top guarantees the five signature bytes and at least two more.
    if (memcmp(data, kStatusSignature, 5) == 0) return xaltRecvStatuses(dev, data + 5, len - 5, data, len);
    return 0;
}

bool xaltCheckHeader(XaltDevice* dev, const uint8_t* data) {
    if (data[0] != 0xFA || data[1] != 0xCE || (data[2] != 0xCC && data[2] != 0x08)) return false;
    // "MAC ADDR: %02X %02X %02X %02X %02X %02X"
    static const char kLabel[] = "MAC ADDR:";
    // The label's size includes the terminator; 18 is six times a blank and two digits.
    char text[sizeof kLabel + 18];
    char* out = text;
    memcpy(out, kLabel, sizeof kLabel - 1);
    out += sizeof kLabel - 1;
    for (int i = 0; i < 6; ++i) {
        *out++ = ' ';
        out = ktPutHex2(out, data[i]);
    }
    *out = 0;
    ktDebugf(&dev->addr, "%s\n", text);
    // The address is logged before the filter applies, so refused units also show in the debug
    // output.
    return !dev->macFilter || memcmp(data, dev->mac, 6) == 0;
}

int xaltRecvTime(XaltDevice* dev, const uint8_t* msg, uint32_t msgLen, const uint8_t* frame,
                 uint32_t frameLen) {
    // Five leading bytes, four of seconds and two of milliseconds make 11.
    if (msgLen < 11) return 0;
    return tcorGotTime(&dev->tcor, xaltLe32(msg + 5), xaltLe16(msg + 9), frame, frameLen);
}
