// What a fault guard of the POSIX backend leaves on its thread: guard.cpp takes faults, and on x86-64
// without a sanitizer guard_x86_64.cpp enters and leaves the guards.
#pragma once

#include "platform/platform.h"

#include <setjmp.h>

// A guard is taken several times per received packet. On x86-64 without a sanitizer the entry is written
// in assembly: it saves the six registers a routine must keep and nothing else, and a normal return
// restores none of them, the routine having kept them. Elsewhere __builtin_setjmp saves what it keeps
// (the compiler saves the registers around it), as the Windows backend does; the sanitizers follow the
// stack through sigsetjmp and siglongjmp, so their builds keep those.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PL_GUARD_SIGJMP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PL_GUARD_SIGJMP 1
#endif
#endif
#if !defined(PL_GUARD_SIGJMP) && defined(__x86_64__)
#define PL_GUARD_ASM 1
#endif

struct PlGuardFrame {
#if defined(PL_GUARD_ASM)
    uint64_t saved[6]; // rbx, rbp, r12, r13, r14, r15 as the guard was entered
    PlFault* out;      // the guard's caller's, or null
#elif defined(PL_GUARD_SIGJMP)
    sigjmp_buf resume;
    PlFault fault; // written by the handler
#else
    void* resume[5];
    PlFault fault; // written by the handler
#endif
    PlGuardFrame* outer;
};

struct PlGuardThread {
    PlGuardFrame* innermost; // null: no guard is active
    bool ready;              // the thread's first guard has prepared it (plGuardPrepareThread)
};

#define PL_GUARD_HIDDEN __attribute__((visibility("hidden")))
#define PL_GUARD_TLS PL_GUARD_HIDDEN __attribute__((tls_model("initial-exec"))) thread_local
extern "C" {
// Read and written on every guard: the initial-exec model makes that a plain access instead of a call.
extern PL_GUARD_TLS PlGuardThread plGuardThread;
// The fault handlers, installed once by the first guard of all, and the thread's signal stack; sets ready.
PL_GUARD_HIDDEN void plGuardPrepareThread();
#if defined(PL_GUARD_ASM)
// Back in the guard whose frame it is, as if its routine had returned, and out of it with 0.
[[noreturn]] PL_GUARD_HIDDEN void plGuardResume(PlGuardFrame* frame);
#endif
}
