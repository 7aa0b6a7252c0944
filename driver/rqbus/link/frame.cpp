// The RQ-BUS frame: FA CE, sender id, N, type, COT, payload, check word.
#include "rqbus/rqb.h"

#include "host/diag/fast_format.h"
#include "host/diag/guard.h"
#include "host/qvs.h"

#include <string.h>

namespace {
enum : uint32_t {
    kHeader = 9,
    kCheck = 4,
    kFrameBuffer = kHeader + RQB_FRAME_MAX_PAYLOAD + kCheck, // 269
    kTypeKorvenA = 0x08,                                     // byte 2 of a KORVEN-IP-T frame
    kTypeKorvenB = 0xCC,
};

void putLe32(uint8_t* at, uint32_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
    at[2] = (uint8_t)(value >> 16);
    at[3] = (uint8_t)(value >> 24);
}

uint32_t getLe32(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

void traceFrame(RqbDevice* dev, int sent, const uint8_t* frame, uint32_t length) {
    // "(N=%u,COT=%u) %s -"
    char text[64];
    char* out = text;
    memcpy(out, "(N=", 3);
    out = ktPutUnsigned(out + 3, frame[6]);
    memcpy(out, ",COT=", 5);
    out = ktPutUnsigned(out + 5, frame[8]);
    *out++ = ')';
    *out++ = ' ';
    out = rqbPutTypeName(out, frame[7]);
    memcpy(out, " -", 3); // the frame's bytes go with it
    ktTraceShown(dev->port, &dev->addr, sent, frame, length, text);
}
} // namespace

uint32_t rqbCheckWord(const RqbDevice* dev, const uint8_t* bytes, uint32_t length) {
    return qvsCrc32(bytes, length) ^ dev->passwCrc ^ RQB_CHECK_MASK;
}

int rqbSendFrame(RqbDevice* dev, const uint8_t* payload, uint32_t length, uint8_t type, uint8_t cot) {
    if (!dev) return 0;
    if (length > RQB_FRAME_MAX_PAYLOAD) {
        ktErrorf(&dev->addr, "ktSend(): packet too long (%u)!\n", (unsigned)length);
        return 0;
    }
    if (length && !payload) return 0;
    uint8_t frame[kFrameBuffer];
    frame[0] = 0xFA;
    frame[1] = 0xCE;
    putLe32(frame + 2, 1); // this station
    frame[6] = (uint8_t)plAtomicAdd32(&dev->seq, 1);
    frame[7] = type;
    frame[8] = cot;
    if (length) memcpy(frame + kHeader, payload, length);
    putLe32(frame + kHeader + length, dev->useCrc ? rqbCheckWord(dev, frame, kHeader + length) : 0);
    const uint32_t total = length + RQB_FRAME_OVERHEAD;
    // Traced first, so a frame the port refuses still shows before ktSend's own message.
    traceFrame(dev, 1, frame, total);
    return ktSend(dev->port, frame, total);
}

int rqbGotPacket(RqbDevice* dev, const uint8_t* frame, uint32_t length) {
    uint16_t ms = 0;
    const uint32_t seconds = uxtime_ms(&ms);
    if (!dev || !frame || length < RQB_FRAME_OVERHEAD) return 0;
    if (frame[2] == kTypeKorvenA || frame[2] == kTypeKorvenB) return 0;
    int result = 0;
    ktGuard("rqbGotPacket", [&] {
        // Entered before the check, so senders with a wrong password still show in the device list.
        rqbDeviceGotPacket(dev, frame, seconds, ms);
        if (dev->useCrc && rqbCheckWord(dev, frame, length - kCheck) != getLe32(frame + length - kCheck)) {
            ktTrace(dev->port, &dev->addr, 0, frame, length, "BAD CRC!");
            result = 1;
            return;
        }
        traceFrame(dev, 0, frame, length);
        rqbRecvDispatch(dev, frame[8], seconds, ms, frame[7], frame + kHeader, length - RQB_FRAME_OVERHEAD);
        result = 1;
    });
    return result;
}
