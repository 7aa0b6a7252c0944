// The port layer: the exports' commands, PortBase creation and release, receive routing, and the table
// of device kinds through which the devices plug in.
#pragma once

#include "host/channel/channel.h"
#include "rqbus/rqb_kind.h"
#include "xalt/xalt_kind.h"

// One device kind as a port holds it: the configuration tag that creates it. Its place in the table is
// its slot in PortBase::devices.
struct KtKindEntry {
    const char* tag;
    const KtDeviceKind* kind;
};
enum : unsigned { KT_SLOT_XALT, KT_SLOT_RQBUS };
// In the order a port offers its devices commands: the KORVEN-IP-T device first.
inline constexpr KtKindEntry ktKinds[] = {
    {"TMO_XALT", &ktXaltKind},
    {"TMO_QRBUS", &ktRqbKind},
};
static_assert(sizeof ktKinds / sizeof ktKinds[0] == KT_DEVICE_SLOTS, "a slot for each kind");
static_assert(ktKinds[KT_SLOT_XALT].kind == &ktXaltKind && ktKinds[KT_SLOT_RQBUS].kind == &ktRqbKind);

// The port's device of a kind, or null.
inline void* ktPortDevice(const PortBase* base, const KtDeviceKind& kind) {
    for (unsigned slot = 0; slot < KT_DEVICE_SLOTS; ++slot)
        if (ktKinds[slot].kind == &kind) return base->devices[slot];
    return nullptr;
}

// Which of a port's devices a received packet is offered to, in this order; the first that takes it ends
// the offer. Packets of both kinds may start FA CE: where an RQ-BUS frame has the low byte of its
// sender id, a KORVEN-IP-T packet behind a unit's address header has 0xCC or 0x08, and such a packet is
// the KORVEN-IP-T device's alone. Every other packet goes to the KORVEN-IP-T device first (its bare
// messages have no header), then to the RQ-BUS device.
// offer(slot) hands the packet to the device in that slot and gives what its receive gave (0: not taken).
template <class Offer> inline int ktOfferPacket(const uint8_t* packet, uint32_t length, Offer&& offer) {
    const int consumed = offer(KT_SLOT_XALT);
    if (consumed || (packet && length > 2 && (packet[2] == 0xCC || packet[2] == 0x08))) return consumed;
    return offer(KT_SLOT_RQBUS);
}

// Entry points behind the exports.
int ktInit(int command, void* port, intptr_t arg);
void ktRecv(PortTarget* target, const uint8_t* packet, uint32_t length);
