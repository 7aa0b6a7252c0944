// Fault guards: processor faults arrive as signals on the faulting thread, which jumps back to its
// innermost active guard. Faults outside any guard go to whoever handled them before (the default
// action, a sanitizer).
#include "platform/posix/guard_frame.h"

#include <cstdlib>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

extern "C" {
PL_GUARD_TLS PlGuardThread plGuardThread = {nullptr, false};
}

namespace {

constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction previous[sizeof faultSignals / sizeof faultSignals[0]];

struct sigaction* previousFor(int sig) {
    for (size_t i = 0; i < sizeof faultSignals / sizeof faultSignals[0]; ++i)
        if (faultSignals[i] == sig) return &previous[i];
    return nullptr;
}

uint32_t windowsCode(int sig, int code) {
    switch (sig) {
    case SIGFPE:
        switch (code) {
        case FPE_INTOVF:
            return PL_FAULT_INT_OVERFLOW;
        case FPE_FLTDIV:
            return PL_FAULT_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF:
            return 0xC0000091u;
        case FPE_FLTUND:
            return 0xC0000093u;
        case FPE_FLTRES:
            return 0xC000008Fu;
        case FPE_FLTINV:
            return 0xC0000090u;
        default:
            return PL_FAULT_INT_DIVIDE_BY_ZERO;
        }
    case SIGILL:
        return code == ILL_PRVOPC || code == ILL_PRVREG ? PL_FAULT_PRIV_INSTRUCTION
                                                        : PL_FAULT_ILLEGAL_INSTRUCTION;
    default:
        return PL_FAULT_ACCESS_VIOLATION;
    }
}

void describe(int sig, const siginfo_t* info, const void* raw, PlFault& fault) {
    const auto* uc = static_cast<const ucontext_t*>(raw);
    fault.code = windowsCode(sig, info->si_code);
    fault.address = 0;
    fault.write = 0;
    fault.pc = 0;
#if defined(__x86_64__)
    fault.pc = (uintptr_t)uc->uc_mcontext.gregs[REG_RIP];
    const bool pageFaultWrite = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#elif defined(__i386__)
    fault.pc = (uintptr_t)uc->uc_mcontext.gregs[REG_EIP];
    const bool pageFaultWrite = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#elif defined(__aarch64__)
    fault.pc = (uintptr_t)uc->uc_mcontext.pc;
    const bool pageFaultWrite = false;
#else
    (void)uc;
    const bool pageFaultWrite = false;
#endif
    if (fault.code == PL_FAULT_ACCESS_VIOLATION) {
        fault.address = (uintptr_t)info->si_addr;
        fault.write = pageFaultWrite ? 1 : 0;
    }
}

void passOn(int sig, siginfo_t* info, void* context) {
    struct sigaction* old = previousFor(sig);
    if (old && (old->sa_flags & SA_SIGINFO) && old->sa_sigaction) {
        old->sa_sigaction(sig, info, context);
        return;
    }
    if (old && old->sa_handler != SIG_DFL && old->sa_handler != SIG_IGN) {
        old->sa_handler(sig);
        return;
    }
    // Default action: put it back and let the instruction fault again (or the signal be raised again).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    if (info->si_code <= 0) raise(sig);
}

void onFault(int sig, siginfo_t* info, void* context) {
    PlGuardFrame* frame = plGuardThread.innermost;
    // Signals sent by a process (si_code <= 0) are not faults of this thread.
    if (!frame || info->si_code <= 0) {
        passOn(sig, info, context);
        return;
    }
#if defined(PL_GUARD_ASM)
    PlFault unasked;
    describe(sig, info, context, frame->out ? *frame->out : unasked);
#else
    describe(sig, info, context, frame->fault);
#endif
    plGuardThread.innermost = frame->outer;
    // Back to the signal mask of the interrupted code; the guard itself saves none (no system call).
    pthread_sigmask(SIG_SETMASK, &static_cast<ucontext_t*>(context)->uc_sigmask, nullptr);
#if defined(PL_GUARD_ASM)
    plGuardResume(frame);
#elif defined(PL_GUARD_SIGJMP)
    siglongjmp(frame->resume, 1);
#else
    __builtin_longjmp(frame->resume, 1);
#endif
}

void install() {
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof faultSignals / sizeof faultSignals[0]; ++i)
        sigaction(faultSignals[i], &action, &previous[i]);
}

// A guarded thread gets a signal stack of its own unless it has one (a sanitizer may have set it).
struct AltStack {
    void* memory = nullptr;
    AltStack() {
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
        const size_t size = 64 * 1024;
        memory = malloc(size);
        if (!memory) return;
        stack_t mine{};
        mine.ss_sp = memory;
        mine.ss_size = size;
        if (sigaltstack(&mine, nullptr) != 0) {
            free(memory);
            memory = nullptr;
        }
    }
    ~AltStack() {
        if (!memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        free(memory);
    }
};

} // namespace

void plGuardPrepareThread() {
    static const bool installed = (install(), true);
    (void)installed;
    thread_local AltStack altStack;
    (void)altStack;
    plGuardThread.ready = true;
}

#if !defined(PL_GUARD_ASM)
namespace {
struct Pop {
    PlGuardFrame& frame;
    ~Pop() { plGuardThread.innermost = frame.outer; }
};
} // namespace

extern "C" int plGuard(PlGuardFn routine, void* context, PlFault* fault) {
    if (__builtin_expect(!plGuardThread.ready, 0)) plGuardPrepareThread();
    PlGuardFrame frame;
    frame.outer = plGuardThread.innermost;
    Pop pop{frame};
#ifdef PL_GUARD_SIGJMP
    if (sigsetjmp(frame.resume, 0) == 0) {
#else
    if (__builtin_setjmp(frame.resume) == 0) {
#endif
        plGuardThread.innermost = &frame;
        routine(context);
        return 1;
    }
    if (fault) *fault = frame.fault;
    return 0;
}
#endif
