// TMRecv: a received packet goes to the port's devices, then the host is notified.
#include "host/channel/calls.h"
#include "host/diag/diag.h"
#include "host/port/port.h"

#include <atomic>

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
    bool notifying; // the host's send routine takes the notification: a fault now is its own
};

// Runs in the routing's guard, which drops a fault silently (a stale port among them) but for one of the
// host's send routine, which it reports.
void route(void* context) {
    Packet& packet = *static_cast<Packet*>(context);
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
    packet.notifying = true;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ktNotify(base, target);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    packet.notifying = false;
    if (!consumed) ktTrace(base, nullptr, 0, packet.bytes, packet.length, "???");
}
} // namespace

void ktRecv(PortTarget* target, const uint8_t* bytes, uint32_t length) {
    Packet packet{target, bytes, length, false};
    KtCallFrame call;
    ktCallEnter(&call);
    PlFault fault;
    if (!plGuard(route, &packet, &fault) && packet.notifying) ktExceptionFilter("ktNotify", &fault);
    ktCallLeave(&call);
}
