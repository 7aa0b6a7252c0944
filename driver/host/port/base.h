// PortBase lifecycle inside the TMInit commands.
#pragma once

#include "host/port/port.h"

// Finds or creates the port's PortBase: 0 (out set), 183 slot busy, 8 no memory.
int ktAllocBase(PortTarget* target, PortBase** out);
// Creates the device the node's tag names, unless the port has one of that kind.
void ktAllocDev(PortBase* base, void* node);
// Clears the slot and frees the port once the calls inside it have left (host/channel/calls.h).
void ktFreePort(PortTarget* target);
// Frees both devices, then wipes and releases the record.
void ktFreeBase(PortBase* base);
