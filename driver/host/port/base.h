// PortBase lifecycle inside the TMInit commands.
#pragma once

#include "host/port/port.h"

// Finds or creates the port's PortBase: 0 (out set), 183 slot busy, 8 no memory.
int ktAllocBase(PortTarget* target, PortBase** out);
// Creates the device the node's tag names, unless the port has one of that kind.
void ktAllocDev(PortBase* base, void* node);
// Frees both devices, then wipes and releases the record; the caller clears the slot.
void ktFreeBase(PortBase* base);
