// The REFPTR check and every call of the host's send routine: frames, the TMS channel and the user-data
// collector.
#include "host/diag/guard.h"

bool ktCheckBase(const PortBase* base) {
    bool tagged = false;
    if (!ktGuard(nullptr, [&] { tagged = ktBaseTagged(base); })) return false;
    return tagged;
}

int ktSend(PortBase* base, const uint8_t* frame, uint32_t length) {
    if (!ktCheckBase(base)) {
        ktErrorf(nullptr, "ktSend(): wrong REFPTR!\n");
        return 0;
    }
    const PortTarget& t = base->target;
    if (!t.Send) return 0;
    const int32_t result =
        t.Send(t.D, (uint32_t)t.A, (uint32_t)t.P, t.portCode, frame, length, HOST_SEND_FRAME_LIMIT);
    if (result != 0) {
        ktDebugf(&base->addr, "ktSend(): target.Send() failed (%u)!\n", (unsigned)result);
        return 0;
    }
    return 1;
}

int ktTmsSend(PortBase* base, const void* record) {
    int accepted = 0;
    ktGuard("iecTmsSend", [&] {
        if (!ktCheckBase(base)) {
            ktErrorf(nullptr, "ktTmsSend(): wrong REFPTR!\n");
            return;
        }
        PortSendFn send = base->target.Send;
        if (!send) {
            ktErrorf(&base->addr, "base->target.Send==NULL!\n");
            return;
        }
        accepted = send(HOST_SEND_TMS, 0, 0, 0, record, 0, 0) == 0 ? 1 : 0;
    });
    return accepted;
}

int ktTmsReconn(PortBase* base) {
    int state = 0;
    ktGuard("ktTmsReconn", [&] {
        if (!ktCheckBase(base)) return;
        PortSendFn send = base->target.Send;
        if (send) state = send(HOST_SEND_TMS, 0, 0, 0, nullptr, 0, 0);
    });
    return state;
}

void ktAppendUserData(PortBase* base, const void* record, uint32_t length) {
    ktGuard("ktAppendUserData", [&] {
        if (!ktCheckBase(base)) return;
        PortSendFn send = base->target.Send;
        if (send) send(HOST_SEND_USERDATA, 0, 0, 0, record, length, 0);
    });
}
