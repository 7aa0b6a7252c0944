// Critical sections and interlocked values.
#include "platform/platform.h"

#include <windows.h>

// The section is built inside the caller's PlLock, so it must fit there in both size and
// alignment.
static_assert(sizeof(CRITICAL_SECTION) <= sizeof(PlLock) && alignof(CRITICAL_SECTION) <= alignof(PlLock));

static CRITICAL_SECTION* asSection(PlLock* lock) {
    return reinterpret_cast<CRITICAL_SECTION*>(lock->opaque);
}

extern "C" {

void plLockInit(PlLock* lock) {
    InitializeCriticalSection(asSection(lock));
}
void plLockEnter(PlLock* lock) {
    EnterCriticalSection(asSection(lock));
}
void plLockLeave(PlLock* lock) {
    LeaveCriticalSection(asSection(lock));
}
void plLockDelete(PlLock* lock) {
    DeleteCriticalSection(asSection(lock));
}

uint32_t plAtomicExchange32(volatile uint32_t* target, uint32_t value) {
    return static_cast<uint32_t>(
        InterlockedExchange(reinterpret_cast<volatile LONG*>(target), static_cast<LONG>(value)));
}

// Returns the value from before the addition, which wraps: adding 1 to 0xFFFFFFFF stores 0 and
// returns 0xFFFFFFFF.
uint32_t plAtomicAdd32(volatile uint32_t* target, uint32_t add) {
    return static_cast<uint32_t>(
        InterlockedExchangeAdd(reinterpret_cast<volatile LONG*>(target), static_cast<LONG>(add)));
}

// 32-bit Windows has no plain 64-bit exchange: compare-and-swap until it holds.
int64_t plAtomicRead64(volatile int64_t* target) {
    // Swapping 0 for 0 changes nothing, yet returns the whole value in one atomic step; the target
    // must still be writable.
    return InterlockedCompareExchange64(reinterpret_cast<volatile LONG64*>(target), 0, 0);
}

int64_t plAtomicExchange64(volatile int64_t* target, int64_t value) {
    volatile LONG64* t = reinterpret_cast<volatile LONG64*>(target);
    // This plain read may be torn on 32-bit, which does no harm: it is only a first guess. If it
    // gives 5 while the target holds 7, the swap fails and returns 7, and the next round tries
    // with 7.
    LONG64 old = *t;
    for (;;) {
        const LONG64 seen = InterlockedCompareExchange64(t, value, old);
        if (seen == old) return old;
        old = seen;
    }
}

} // extern "C"
