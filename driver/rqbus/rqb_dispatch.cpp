// A checked RQ-BUS frame to the handler of its type: a device's answers to telecontrol, the rest to data.
#include "rqbus/rqb.h"

bool rqbRecvDispatch(RqbDevice* dev, const uint8_t* frame, uint32_t length, uint32_t recvSeconds,
                     const KtTracer& tracer) {
    const uint8_t* const payload = frame + RQB_FRAME_HEADER;
    const uint32_t payloadLen = length - RQB_FRAME_OVERHEAD;
    // Most of a station's frames: tested first, then straight on, with no table and no frame of its own.
    if (__builtin_expect(frame[7] == RQB_TYPE_STATUSES, 1))
        return rqbRecvStatuses(&dev->data, recvSeconds, payload, payloadLen, tracer);
    switch (frame[7]) {
    case RQB_TYPE_ANALOGS:
        // Its items are decoded in a guard of their own, which also takes a fault of their last trace.
        rqbRecvAnalogS(&dev->data, recvSeconds, payload, payloadLen, tracer);
        break;
    case RQB_TYPE_CONTROL:
        rqbRecvControl(&dev->control, payload, payloadLen, frame[8]);
        break;
    case RQB_TYPE_TIME:
        rqbRecvTime(&dev->data, payload, payloadLen);
        break;
    default:
        break; // SILENCE, MESSAGE and unknown types are only traced
    }
    return true;
}

bool rqbDispatchUp(void* device, const uint8_t* frame, uint32_t length, uint32_t recvSeconds,
                   const KtTracer& tracer) {
    return rqbRecvDispatch(static_cast<RqbDevice*>(device), frame, length, recvSeconds, tracer);
}
