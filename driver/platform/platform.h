// The one seam between the driver (and the reference host library) and the operating system.
// win32/ calls the real Windows API; posix/ emulates one Windows machine shared by every library of the
// process (one system clock, one tick counter, one token, COM ports, thread and event handles).
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) || defined(RQB_PLATFORM_STATIC)
#define PL_API
#else
#define PL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// A Windows HANDLE: event, thread, COM port or file. Null means none.
typedef void* PlHandle;
#define PL_INVALID_HANDLE ((PlHandle)(intptr_t)-1)

// Layout of the Windows SYSTEMTIME.
typedef struct PlSystemTime {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
} PlSystemTime;

// Wait results, as WaitForSingleObject gives them.
#define PL_WAIT_OBJECT_0 0u
#define PL_WAIT_TIMEOUT 258u
#define PL_WAIT_FAILED 0xFFFFFFFFu
#define PL_INFINITE 0xFFFFFFFFu

// Windows error codes the backends set.
#define PL_ERROR_NOT_ENOUGH_MEMORY 8u
#define PL_ERROR_INVALID_HANDLE 6u
#define PL_ERROR_FILE_NOT_FOUND 2u
#define PL_ERROR_PRIVILEGE_NOT_HELD 1314u

// ---- memory ----------------------------------------------------------------------------------------
PL_API void* plAlloc(size_t size);            // zero-filled; null on failure
PL_API void plFree(void* block, size_t size); // wipes `size` bytes, then releases; null is fine
// The same for blocks read and written at random, many of one size (the value tables): where the system
// has large pages, blocks share them, so touching many costs fewer address-translation misses. Counted
// and failed as plAlloc's blocks; a block goes back through plFreePacked with the size it was asked for.
PL_API void* plAllocPacked(size_t size);
PL_API void plFreePacked(void* block, size_t size);

// ---- events, threads, handles ---------------------------------------------------------------------
PL_API PlHandle plCreateEvent(int manualReset, int initialState); // unnamed; null on failure
PL_API int plSetEvent(PlHandle event);
PL_API uint32_t plWait(PlHandle handle, uint32_t timeoutMs); // event or thread
PL_API uint32_t plResumeThread(PlHandle thread);             // previous suspend count, 0xFFFFFFFF on failure
PL_API int plTerminateThread(PlHandle thread, uint32_t exitCode);
PL_API int plCloseHandle(PlHandle handle);
PL_API uint32_t plGetLastError(void);
PL_API void plSetLastError(uint32_t code);

// Thread creation is the host library's (qvsBeginThread); the driver never calls this itself.
typedef unsigned(
#if defined(_WIN32) && defined(__i386__)
    __stdcall
#endif
        * PlThreadRoutine)(void* parameter);
#define PL_CREATE_SUSPENDED 4u
PL_API PlHandle plCreateThread(unsigned stackSize, PlThreadRoutine routine, void* parameter, unsigned flags,
                               unsigned* threadId);

// The module holding `address` (the caller's own code), referenced once more, for a thread it starts:
// the module stays mapped while the thread runs, even once its host has let it go. Null when none.
PL_API void* plHoldModule(const void* address);
// Gives back a reference plHoldModule took, for a thread that never ran.
PL_API void plReleaseModule(void* module);
// The last call of a thread routine that holds `module`: ends the thread and gives the reference back,
// as one step outside the module's code (FreeLibraryAndExitThread). It returns for a null module; on the
// emulated machine it returns, and the thread lets go of the module once the routine has returned.
PL_API void plEndThreadReleasingModule(void* module, uint32_t exitCode);

// One word of the calling thread's own, zero until set; the last error survives both calls. The emulated
// machine keeps it where the caller reads and writes it without a call (its backend's thread-local word).
#if defined(_WIN32)
PL_API uintptr_t plThreadWord(void);
PL_API void plSetThreadWord(uintptr_t value);
#else
extern PL_API __thread uintptr_t plThreadWordSlot __attribute__((tls_model("initial-exec")));
static inline uintptr_t plThreadWord(void) {
    return plThreadWordSlot;
}
static inline void plSetThreadWord(uintptr_t value) {
    plThreadWordSlot = value;
}
#endif
// Lets another thread run (a wait that spins).
PL_API void plYield(void);

// ---- critical sections ----------------------------------------------------------------------------
// Storage for a CRITICAL_SECTION or a mutex; the backends check that theirs fits.
typedef struct PlLock {
    uint64_t opaque[8];
} PlLock;
PL_API void plLockInit(PlLock* lock);
PL_API void plLockDelete(PlLock* lock);
#if defined(_WIN32)
PL_API void plLockEnter(PlLock* lock);
PL_API void plLockLeave(PlLock* lock);
#else
// The emulated machine's section as it lies in a PlLock. An enter or a leave without contention is one
// atomic operation, taken here without a call (the receive path takes a section a few times a packet);
// the backend does the rest: a thread's first enter, an enter again by the holder, a wait, a wake.
typedef struct PlSection {
    uint32_t state; // 0 free, 1 held, 2 held and a thread may wait
    uint32_t owner; // the holder's thread id, 0 none; read by others, so atomic
    uint32_t depth; // the holder's entries; only the holder touches it
} PlSection;
// The calling thread's id from its first enter on, 0 before.
extern PL_API __thread uint32_t plLockSelf __attribute__((tls_model("initial-exec")));
PL_API void plLockEnterAny(PlSection* section);
PL_API void plLockWake(PlSection* section);
static inline PlSection* plSectionOf(PlLock* lock) {
    return (PlSection*)(void*)lock->opaque;
}
static inline void plLockEnter(PlLock* lock) {
    PlSection* s = plSectionOf(lock);
    // A free section has no holder, so this thread need not be asked about.
    const uint32_t me = plLockSelf;
    uint32_t seen = 0;
    if (__builtin_expect(me != 0, 1) &&
        __atomic_compare_exchange_n(&s->state, &seen, 1u, 0, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        __atomic_store_n(&s->owner, me, __ATOMIC_RELAXED);
        s->depth = 1;
        return;
    }
    plLockEnterAny(s);
}
static inline void plLockLeave(PlLock* lock) {
    PlSection* s = plSectionOf(lock);
    if (--s->depth) return;
    __atomic_store_n(&s->owner, 0u, __ATOMIC_RELAXED);
    if (__atomic_exchange_n(&s->state, 0u, __ATOMIC_RELEASE) == 2) plLockWake(s);
}
#endif

// ---- interlocked values ---------------------------------------------------------------------------
PL_API uint32_t plAtomicExchange32(volatile uint32_t* target, uint32_t value); // returns the old value
PL_API uint32_t plAtomicAdd32(volatile uint32_t* target, uint32_t add);        // returns the old value
PL_API int64_t plAtomicRead64(volatile int64_t* target);
PL_API int64_t plAtomicExchange64(volatile int64_t* target, int64_t value);

// ---- time -----------------------------------------------------------------------------------------
PL_API uint32_t plTickCount(void); // GetTickCount
PL_API void plGetSystemTime(PlSystemTime* out);
// The same clock in milliseconds since 1970-01-01 00:00:00 GMT (negative before), read by the same call.
PL_API int64_t plSystemTimeMs(void);
PL_API int plSetSystemTime(const PlSystemTime* in); // non-zero on success; else see plGetLastError

// ---- token and privileges -------------------------------------------------------------------------
PL_API int plIsAdministrator(void);             // the token lists the built-in Administrators group
PL_API int plEnablePrivilege(const char* name); // enabled and held afterwards

// ---- serial line (trigger port) -------------------------------------------------------------------
PL_API PlHandle plOpenSerial(const char* path); // "\\.\COMn"; PL_INVALID_HANDLE on failure
PL_API int plSetRts(PlHandle port, int raise);  // EscapeCommFunction SETRTS / CLRRTS

// ---- files ----------------------------------------------------------------------------------------
PL_API int plWriteFile(PlHandle file, const void* data, uint32_t length);

// ---- fault guards ---------------------------------------------------------------------------------
// A processor fault inside a guarded operation ends only that operation.
typedef struct PlFault {
    uint32_t code;     // Windows exception code: 0xC0000005 access violation, 0xC0000094 divide by zero, ...
    uintptr_t pc;      // address of the faulting instruction
    int write;         // access violation: 1 for a write
    uintptr_t address; // access violation: the address touched
} PlFault;

#define PL_FAULT_ACCESS_VIOLATION 0xC0000005u
#define PL_FAULT_INT_DIVIDE_BY_ZERO 0xC0000094u
#define PL_FAULT_ILLEGAL_INSTRUCTION 0xC000001Du
#define PL_FAULT_PRIV_INSTRUCTION 0xC0000096u
#define PL_FAULT_IN_PAGE_ERROR 0xC0000006u
#define PL_FAULT_FLT_DIVIDE_BY_ZERO 0xC000008Eu
#define PL_FAULT_INT_OVERFLOW 0xC0000095u

typedef void (*PlGuardFn)(void* context);
// Runs routine(context). Returns 1 when it ran to its end, 0 when a fault ended it (fault filled, may be
// null). Guards nest; the innermost active guard of the faulting thread takes the fault. Guarded code
// must own nothing that needs a destructor.
PL_API int plGuard(PlGuardFn routine, void* context, PlFault* fault);

#ifdef __cplusplus
}

#include <type_traits>

// C++ form: runs a callable under a guard.
template <class F> inline int plGuarded(F&& body, PlFault* fault) {
    using Body = std::remove_reference_t<F>;
    return plGuard([](void* c) { (*static_cast<Body*>(c))(); },
                   const_cast<void*>(static_cast<const void*>(&body)), fault);
}
#endif
