// TMRecv: a received packet goes to the port's devices, then the host is notified.
#include "host/calls/calls.h"
#include "host/diag/diag.h"
#include "port/port.h"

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
    int consumed;
    PortBase* base;
    PlFault fault;
    KtReception reception; // a kind's work in this guard (recover set): a fault now is the kind's
};

// What follows the devices' offer.
__attribute__((always_inline)) inline void finish(Packet& packet) {
    if (packet.consumed == KT_RECV_ABANDONED) return;
    packet.notifying = true;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ktNotify(packet.base, packet.target);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    packet.notifying = false;
    if (!packet.consumed) ktTrace(packet.base, nullptr, 0, packet.bytes, packet.length, "???");
}

// Runs in the routing's guard, which drops a fault silently (a stale port among them) but for one of the
// host's send routine, which it reports, and one of a kind's work in it, which the kind reports.
void route(void* context) {
    Packet& packet = *static_cast<Packet*>(context);
    PortTarget* const target = packet.target;
    if (!target) return;
    PortBase* base = ktSlotBase(target);
    if (!ktBaseTagged(base)) return;
    packet.base = base;
    packet.consumed = ktOfferPacket(packet.bytes, packet.length, [&](unsigned slot) {
        void* device = base->devices[slot];
        const KtDeviceKind& kind = *ktKinds[slot].kind;
        return device && kind.receive ? kind.receive(device, packet.bytes, packet.length, &packet.reception)
                                      : 0;
    });
    finish(packet);
}

// After a fault of a kind's work, in the routing's guard again: the kind reports it, and goes on with its
// work or ends it; then what follows the offer. The kind's offer is the last of all, so no other follows.
void recover(void* context) {
    Packet& packet = *static_cast<Packet*>(context);
    KtReception& reception = packet.reception;
    int (*const report)(KtReception*, const PlFault*) = reception.recover;
    reception.recover = nullptr;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    int consumed = report(&reception, &packet.fault);
    if (consumed == KT_RECV_RESUME) consumed = reception.resume(&reception);
    packet.consumed = consumed;
    finish(packet);
}
} // namespace

void ktRecv(PortTarget* target, const uint8_t* bytes, uint32_t length) {
    Packet packet;
    packet.target = target;
    packet.bytes = bytes;
    packet.length = length;
    packet.notifying = false;
    packet.reception.recover = nullptr;
    KtCallFrame call;
    ktCallEnter(&call);
    PlGuardFn step = route;
    while (!plGuard(step, &packet, &packet.fault)) {
        if (packet.notifying) {
            ktExceptionFilter("ktNotify", &packet.fault);
            break;
        }
        if (!packet.reception.recover) break;
        step = recover;
    }
    ktCallLeave(&call);
}
