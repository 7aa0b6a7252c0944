// The calls inside the ports and the wait of a port's free (host/channel/calls.h).
#include "host/channel/calls.h"
#include "host/diag/guard.h"

#include <atomic>

namespace {
std::atomic<uint32_t> inside[2] = {{0}, {0}};
std::atomic<uint32_t> half{0};
std::atomic<bool> draining{false}; // the halves' switches of two frees must not interleave

// Every call that was inside when this began has left.
void drain() {
    while (draining.exchange(true, std::memory_order_acquire))
        plYield();
    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t left = half.fetch_xor(1, std::memory_order_seq_cst) & 1;
        while (inside[left].load(std::memory_order_seq_cst) != 0)
            plYield();
    }
    draining.store(false, std::memory_order_release);
}

void releaseNow(PortBase* base) {
    drain();
    void (*release)(PortBase*) = base->release;
    ktGuard(nullptr, [&] { release(base); });
}
} // namespace

void ktCallEnter(KtCallFrame* frame) {
    frame->deferred = nullptr;
    frame->outer = reinterpret_cast<KtCallFrame*>(plThreadWord());
    if (frame->outer) return; // the outermost call counts for the thread
    plSetThreadWord(reinterpret_cast<uintptr_t>(frame));
    // The half is read before the count goes up, and the slot after it: a free that missed this count
    // cleared the slot before it looked (all three in one order, seq_cst).
    frame->half = half.load(std::memory_order_seq_cst) & 1;
    inside[frame->half].fetch_add(1, std::memory_order_seq_cst);
}

void ktCallLeave(KtCallFrame* frame) {
    if (frame->outer) return;
    inside[frame->half].fetch_sub(1, std::memory_order_seq_cst);
    plSetThreadWord(0);
    while (PortBase* base = frame->deferred) {
        frame->deferred = base->deferredNext;
        releaseNow(base);
    }
}

void ktClosePort(PortBase* base, void (*release)(PortBase*)) {
    __atomic_store_n(&base->closing, 1u, __ATOMIC_SEQ_CST);
    base->release = release;
    KtCallFrame* frame = reinterpret_cast<KtCallFrame*>(plThreadWord());
    if (!frame) return releaseNow(base);
    base->deferredNext = frame->deferred;
    frame->deferred = base;
}
