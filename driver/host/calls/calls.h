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

#include <atomic>

struct KtCallFrame {
    KtCallFrame* outer; // null: this is the thread's outermost call, the one that counts
    PortBase* deferred; // outermost: ports freed inside it, released as it leaves
    uint32_t half;
};

// The calls inside, in the two halves, and the half new calls count in (calls.cpp).
extern std::atomic<uint32_t> ktCallsInside[2];
extern std::atomic<uint32_t> ktCallsHalf;
void ktCallReleaseDeferred(KtCallFrame* frame);

// On the entry's stack, around all it does (its guard included). Inline: every received packet makes one.
inline void ktCallEnter(KtCallFrame* frame) {
    frame->deferred = nullptr;
    frame->outer = reinterpret_cast<KtCallFrame*>(plThreadWord());
    if (frame->outer) return; // the outermost call counts for the thread
    plSetThreadWord(reinterpret_cast<uintptr_t>(frame));
    // The half is read before the count goes up, and the slot after it: a free that missed this count
    // cleared the slot before it looked (all three in one order, seq_cst).
    frame->half = ktCallsHalf.load(std::memory_order_seq_cst) & 1;
    ktCallsInside[frame->half].fetch_add(1, std::memory_order_seq_cst);
}
inline void ktCallLeave(KtCallFrame* frame) {
    if (frame->outer) return;
    ktCallsInside[frame->half].fetch_sub(1, std::memory_order_seq_cst);
    plSetThreadWord(0);
    if (frame->deferred) ktCallReleaseDeferred(frame);
}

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
