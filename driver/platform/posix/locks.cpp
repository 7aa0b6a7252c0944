// Critical sections, recursive as Windows' are, and interlocked values. An enter or leave without
// contention is platform.h's own; a thread that must wait sleeps on a futex.
#include "platform/platform.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(sizeof(PlSection) <= sizeof(PlLock) && alignof(PlSection) <= alignof(PlLock));

__thread uint32_t plLockSelf = 0;

namespace {

uint32_t self() {
    if (!plLockSelf) plLockSelf = (uint32_t)syscall(SYS_gettid);
    return plLockSelf;
}

void futex(uint32_t* word, int op, uint32_t value) {
    syscall(SYS_futex, word, op | FUTEX_PRIVATE_FLAG, value, nullptr, nullptr, 0);
}

} // namespace

extern "C" {

void plLockInit(PlLock* lock) {
    *plSectionOf(lock) = PlSection{0, 0, 0};
}

// Every case of an enter but the common one: the first on this thread, a section held, by this thread or
// another.
void plLockEnterAny(PlSection* s) {
    const uint32_t me = self();
    if (__atomic_load_n(&s->owner, __ATOMIC_RELAXED) == me) { // only this thread can have set it to `me`
        ++s->depth;
        return;
    }
    uint32_t seen = 0;
    if (!__atomic_compare_exchange_n(&s->state, &seen, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        if (seen != 2) seen = __atomic_exchange_n(&s->state, 2u, __ATOMIC_ACQUIRE);
        while (seen != 0) {
            futex(&s->state, FUTEX_WAIT, 2);
            seen = __atomic_exchange_n(&s->state, 2u, __ATOMIC_ACQUIRE);
        }
    }
    __atomic_store_n(&s->owner, me, __ATOMIC_RELAXED);
    s->depth = 1;
}

void plLockWake(PlSection* s) {
    futex(&s->state, FUTEX_WAKE, 1);
}

void plLockDelete(PlLock* lock) {
    *plSectionOf(lock) = PlSection{0, 0, 0};
}

uint32_t plAtomicExchange32(volatile uint32_t* target, uint32_t value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
uint32_t plAtomicAdd32(volatile uint32_t* target, uint32_t add) {
    return __atomic_fetch_add(target, add, __ATOMIC_SEQ_CST);
}
int64_t plAtomicRead64(volatile int64_t* target) {
    return __atomic_load_n(target, __ATOMIC_SEQ_CST);
}
int64_t plAtomicExchange64(volatile int64_t* target, int64_t value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

} // extern "C"

__thread uintptr_t plThreadWordSlot = 0;

extern "C" {
void plYield(void) {
    sched_yield();
}
} // extern "C"
