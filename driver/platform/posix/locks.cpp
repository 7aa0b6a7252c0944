// Critical sections, recursive as Windows' are, and interlocked values. An enter or leave without
// contention is one atomic operation (the receive path takes a section a few times per packet); a thread
// that must wait sleeps on a futex.
#include "platform/platform.h"

#include <atomic>
#include <linux/futex.h>
#include <new>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct Section {
    std::atomic<uint32_t> state{0}; // 0 free, 1 held, 2 held and a thread may wait
    std::atomic<uint32_t> owner{0}; // the holder's thread id, 0 none
    uint32_t depth = 0;             // the holder's entries; only the holder touches it
};
static_assert(sizeof(Section) <= sizeof(PlLock) && alignof(Section) <= alignof(PlLock));
static_assert(std::atomic<uint32_t>::is_always_lock_free);

Section* asSection(PlLock* lock) {
    return std::launder(reinterpret_cast<Section*>(lock->opaque));
}

// The thread's id, 0 until its first enter.
__attribute__((tls_model("initial-exec"))) thread_local uint32_t selfId = 0;

uint32_t self() {
    if (!selfId) selfId = (uint32_t)syscall(SYS_gettid);
    return selfId;
}

void futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op | FUTEX_PRIVATE_FLAG, value, nullptr, nullptr,
            0);
}

// Every case of an enter: the first on this thread, a section held, by this thread or another.
__attribute__((noinline)) void enterAny(Section* s) {
    const uint32_t me = self();
    if (s->owner.load(std::memory_order_relaxed) == me) { // only this thread can have set it to `me`
        ++s->depth;
        return;
    }
    uint32_t seen = 0;
    if (!s->state.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        if (seen != 2) seen = s->state.exchange(2, std::memory_order_acquire);
        while (seen != 0) {
            futex(&s->state, FUTEX_WAIT, 2);
            seen = s->state.exchange(2, std::memory_order_acquire);
        }
    }
    s->owner.store(me, std::memory_order_relaxed);
    s->depth = 1;
}

} // namespace

extern "C" {

void plLockInit(PlLock* lock) {
    new (lock->opaque) Section;
}

void plLockEnter(PlLock* lock) {
    Section* s = asSection(lock);
    // The common case alone: a free section has no holder, so this thread need not be asked about.
    const uint32_t me = selfId;
    uint32_t free = 0;
    if (__builtin_expect(me != 0, 1) &&
        s->state.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        s->owner.store(me, std::memory_order_relaxed);
        s->depth = 1;
        return;
    }
    enterAny(s);
}

void plLockLeave(PlLock* lock) {
    Section* s = asSection(lock);
    if (--s->depth) return;
    s->owner.store(0, std::memory_order_relaxed);
    if (s->state.exchange(0, std::memory_order_release) == 2) futex(&s->state, FUTEX_WAKE, 1);
}

void plLockDelete(PlLock* lock) {
    asSection(lock)->~Section();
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

namespace {
__attribute__((tls_model("initial-exec"))) thread_local uintptr_t threadWord = 0;
} // namespace

extern "C" {
uintptr_t plThreadWord(void) {
    return threadWord;
}
void plSetThreadWord(uintptr_t value) {
    threadWord = value;
}
void plYield(void) {
    sched_yield();
}
} // extern "C"
