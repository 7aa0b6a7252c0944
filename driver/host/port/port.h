// The port layer: the exports' commands, PortBase creation and release, receive routing, and the table
// of device kinds through which the devices plug in.
#pragma once

#include "host/channel/channel.h"
#include "rqbus/rqb_kind.h"
#include "xalt/xalt_kind.h"

// One device kind as a port holds it: the configuration tag that creates it and the PortBase field that
// keeps it.
struct KtKindEntry {
    const char* tag;
    void* PortBase::*device;
    const KtDeviceKind* kind;
};
// In the order a port offers its devices packets and commands: the KORVEN-IP-T device first.
inline constexpr KtKindEntry ktKinds[] = {
    {"TMO_XALT", &PortBase::xaltDev, &ktXaltKind},
    {"TMO_QRBUS", &PortBase::rqbDev, &ktRqbKind},
};

// Entry points behind the exports.
int ktInit(int command, void* port, intptr_t arg);
void ktRecv(PortTarget* target, const uint8_t* packet, uint32_t length);
