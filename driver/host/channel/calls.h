// The host's calls inside its ports (TMRecv, TMInit, a host command), counted while they run, so that a
// port's free waits for the calls already inside it before anything is released; a call that begins
// after the free finds the slot empty, or the port closing, and is turned away.
//
// The count is the process's, in two halves: a free switches new calls to the other half and waits for
// the one they left, twice, so it waits only for calls that were inside when it began, however busy the
// other ports are. A count in the port record could not do it: the record is what a late caller would
// touch after it is gone.
#pragma once

#include "host/channel/channel.h"

struct KtCallFrame {
    KtCallFrame* outer; // null: this is the thread's outermost call, the one that counts
    PortBase* deferred; // outermost: ports freed inside it, released as it leaves
    uint32_t half;
};

// On the entry's stack, around all it does (its guard included).
void ktCallEnter(KtCallFrame* frame);
void ktCallLeave(KtCallFrame* frame);

// The port's slot, read and cleared as a call and a free see each other.
inline PortBase* ktSlotBase(const PortTarget* target) {
    return static_cast<PortBase*>(__atomic_load_n(&target->slot, __ATOMIC_SEQ_CST));
}
inline void ktSetSlot(PortTarget* target, PortBase* base) {
    __atomic_store_n(&target->slot, static_cast<void*>(base), __ATOMIC_SEQ_CST);
}

// Turns new calls away from base (its slot is already cleared), then has release(base) run once every
// call inside it has left: at once on a thread outside every call, else when this thread's outermost
// call leaves (a free from inside a host routine the port called cannot wait for itself).
void ktClosePort(PortBase* base, void (*release)(PortBase*));
