// A checked RQ-BUS frame to the handler of its type.
#include "rqbus/rqb.h"

void rqbRecvDispatch(RqbDevice* dev, uint8_t cot, uint32_t recvSeconds, uint16_t, uint8_t type,
                     const uint8_t* payload, uint32_t payloadLen, const KtTracer& tracer) {
    switch (type) {
    case RQB_TYPE_ANALOGS:
        rqbRecvAnalogS(dev, recvSeconds, payload, payloadLen, tracer);
        break;
    case RQB_TYPE_STATUSES:
        rqbRecvStatuses(dev, recvSeconds, payload, payloadLen, tracer);
        break;
    case RQB_TYPE_CONTROL:
        rqbRecvControl(dev, payload, payloadLen, cot);
        break;
    case RQB_TYPE_TIME:
        rqbRecvTime(dev, payload, payloadLen);
        break;
    default:
        break; // SILENCE, MESSAGE and unknown types are only traced
    }
}
