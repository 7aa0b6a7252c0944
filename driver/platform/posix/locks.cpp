// Critical sections as recursive mutexes, and interlocked values.
#include "platform/platform.h"

#include <pthread.h>

static_assert(sizeof(pthread_mutex_t) <= sizeof(PlLock) && alignof(pthread_mutex_t) <= alignof(PlLock));

static pthread_mutex_t* asMutex(PlLock* lock) {
    return reinterpret_cast<pthread_mutex_t*>(lock->opaque);
}

extern "C" {

void plLockInit(PlLock* lock) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(asMutex(lock), &attr);
    pthread_mutexattr_destroy(&attr);
}
void plLockEnter(PlLock* lock) {
    pthread_mutex_lock(asMutex(lock));
}
void plLockLeave(PlLock* lock) {
    pthread_mutex_unlock(asMutex(lock));
}
void plLockDelete(PlLock* lock) {
    pthread_mutex_destroy(asMutex(lock));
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
