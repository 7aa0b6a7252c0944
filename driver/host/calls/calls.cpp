// The calls inside the ports and the wait of a port's free (host/calls/calls.h).
#include "host/calls/calls.h"
#include "host/diag/guard.h"

#include <atomic>

std::atomic<uint32_t> ktCallsInside[2] = {{0}, {0}};
std::atomic<uint32_t> ktCallsHalf{0};

namespace {
std::atomic<bool> draining{false}; // the halves' switches of two frees must not interleave

// Every call that was inside when this began has left.
void drain() {
    while (draining.exchange(true, std::memory_order_acquire))
        plYield();
    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t left = ktCallsHalf.fetch_xor(1, std::memory_order_seq_cst) & 1;
        while (ktCallsInside[left].load(std::memory_order_seq_cst) != 0)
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

void ktCallReleaseDeferred(KtCallFrame* frame) {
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
