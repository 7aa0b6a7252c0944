// TMRecv: a received packet goes to the port's devices, then the host is notified.
#include "host/channel/calls.h"
#include "host/diag/diag.h"
#include "host/port/port.h"

namespace {
// The data-less call after every packet hands back the port code the host holds now.
void ktNotify(PortBase* base, const PortTarget* target) {
    PortSendFn send = base->target.Send;
    if (!send) return;
    send(base->target.D, (uint32_t)base->target.A, (uint32_t)base->target.P, target->portCode, nullptr, 0, 0);
}

struct Packet {
    PortTarget* target;
    const uint8_t* bytes;
    uint32_t length;
};

// Runs in the routing's guard, which drops a fault silently: a stale port among them.
void route(void* context) {
    const Packet& packet = *static_cast<const Packet*>(context);
    PortTarget* const target = packet.target;
    if (!target) return;
    PortBase* base = ktSlotBase(target);
    if (!ktBaseTagged(base)) return;
    int consumed = 0;
    for (const KtKindEntry& entry : ktKinds) {
        void* device = base->*entry.device;
        if (device && entry.kind->receive)
            consumed = entry.kind->receive(device, packet.bytes, packet.length);
        if (consumed == KT_RECV_ABANDONED) return;
        if (consumed) break;
    }
    ktNotify(base, target);
    if (!consumed) ktTrace(base, nullptr, 0, packet.bytes, packet.length, "???");
}
} // namespace

void ktRecv(PortTarget* target, const uint8_t* bytes, uint32_t length) {
    Packet packet{target, bytes, length};
    KtCallFrame call;
    ktCallEnter(&call);
    plGuard(route, &packet, nullptr);
    ktCallLeave(&call);
}
