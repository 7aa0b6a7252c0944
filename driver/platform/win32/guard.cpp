// Fault guards. MinGW's compiler has no __try/__except, so a guard registers its own handler: on 32-bit
// x86 a record on the thread's structured handler list (handlers registered later, deeper in the guarded
// code, keep their turn first, as with __try/__except); elsewhere a vectored handler. Either sends a
// processor fault to a recovery routine that puts the FPU back as the guard found it, lets every handler
// registered deeper unwind (x86), and returns to the guard's saved context, as longjmp does.
#include "platform/platform.h"
#include "platform/win32/unload.h"

#include <windows.h>

namespace {

struct Frame;
using RecordHandler = EXCEPTION_DISPOSITION(__cdecl*)(EXCEPTION_RECORD*, void*, CONTEXT*, void*);

struct Registration { // the layout the system walks from fs:[0]
    Registration* next;
    RecordHandler handler;
};

struct Frame {
    Registration registration; // first: the system hands its address back to the handler
    void* resume[5];           // __builtin_setjmp's buffer
    PlFault fault;
    Frame* outer;
    EXCEPTION_RECORD record; // a copy for the unwind pass: the original goes with the dispatcher's stack
    unsigned long mxcsr;     // the host's floating-point control, as the guard found it
    unsigned short fpuControl;
    bool recovering;    // a fault has been taken: a later one, raised by the unwind pass, is not reported
    bool overflowed;    // the thread's stack guard page went: the guard sets it again
    bool overflowStack; // the recovery holds the shared overflow stack, which the guard then gives back
    bool collided;      // a handler faulted while the recovery on the shared stack unwound it
    bool widened;       // the thread's stack bounds, as the guard found them, are below
    uintptr_t stackBase, stackLimit;
};

constexpr DWORD kStackOverflow = 0xC00000FDu;

bool isProcessorFault(DWORD code) {
    switch (code) {
    case PL_FAULT_ACCESS_VIOLATION:
    case PL_FAULT_IN_PAGE_ERROR:
    case 0xC000008Cu: // array bounds exceeded
    case 0x80000002u: // datatype misalignment
    case PL_FAULT_INT_DIVIDE_BY_ZERO:
    case PL_FAULT_INT_OVERFLOW:
    case PL_FAULT_ILLEGAL_INSTRUCTION:
    case PL_FAULT_PRIV_INSTRUCTION:
    case 0xC000008Du: // x87: denormal operand
    case PL_FAULT_FLT_DIVIDE_BY_ZERO:
    case 0xC000008Fu: // x87: inexact result
    case 0xC0000090u: // x87: invalid operation
    case 0xC0000091u: // x87: overflow
    case 0xC0000092u: // x87: stack check
    case 0xC0000093u: // x87: underflow
    case 0xC00002B4u: // SSE: multiple faults
    case 0xC00002B5u: // SSE: multiple traps
    case kStackOverflow:
        return true;
    default:
        return false;
    }
}

#if defined(__i386__)
// An overflowed stack has no room left for the recovery and the unwind pass (about 1.1 KB under Wine, but
// the unwind pass runs the host's handlers): they run on this one, one thread at a time, with a page that
// nothing may touch below it. Other faults recover below the faulting stack pointer.
constexpr size_t kOverflowStackSize = 64 * 1024;
alignas(16) unsigned char fallbackStack[8192]; // should the system give no memory for it
volatile LONG overflowStackState = 0;          // 0 not made, 1 being made, 2 made
struct StackRange {
    uintptr_t low, top;
    void* region; // what VirtualAlloc gave, or null for the fallback
};
StackRange overflowStack{};
volatile LONG overflowStackBusy = 0;

StackRange allocateOverflowStack() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    auto* base = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, page + kOverflowStackSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    if (base && VirtualProtect(base, page, PAGE_NOACCESS, &old))
        return {reinterpret_cast<uintptr_t>(base + page),
                reinterpret_cast<uintptr_t>(base + page + kOverflowStackSize), base};
    if (base) VirtualFree(base, 0, MEM_RELEASE);
    return {reinterpret_cast<uintptr_t>(fallbackStack),
            reinterpret_cast<uintptr_t>(fallbackStack + sizeof fallbackStack), nullptr};
}

// Made once, by the first guard, before anything faults: a fault handler may have no stack to make it on.
void prepareOverflowStack() {
    // Asked by every guard: once the stack is made, a plain read (an acquire on x86) instead of a locked
    // exchange; the exchange that set 2 came after the stack was made.
    if (__atomic_load_n(&overflowStackState, __ATOMIC_ACQUIRE) == 2) return;
    if (InterlockedCompareExchange(&overflowStackState, 1, 0) == 0) {
        overflowStack = allocateOverflowStack();
        InterlockedExchange(&overflowStackState, 2);
        return;
    }
    while (InterlockedCompareExchange(&overflowStackState, 2, 2) != 2)
        YieldProcessor();
}

uintptr_t takeOverflowStack() {
    while (InterlockedExchange(&overflowStackBusy, 1) != 0)
        YieldProcessor();
    return overflowStack.top;
}

// The dispatcher takes no fault, and no handler record, outside the thread's stack bounds: while the
// recovery runs on the shared stack, the bounds take in both stacks.
void widenStackBounds(Frame* frame) {
    uintptr_t base, limit;
    __asm__ volatile("movl %%fs:4, %0\n\tmovl %%fs:8, %1" : "=r"(base), "=r"(limit));
    frame->stackBase = base;
    frame->stackLimit = limit;
    if (overflowStack.top > base) base = overflowStack.top;
    if (overflowStack.low < limit) limit = overflowStack.low;
    __asm__ volatile("movl %0, %%fs:4\n\tmovl %1, %%fs:8" : : "r"(base), "r"(limit) : "memory");
}
void restoreStackBounds(const Frame* frame) {
    __asm__ volatile("movl %0, %%fs:4\n\tmovl %1, %%fs:8"
                     :
                     : "r"(frame->stackBase), "r"(frame->stackLimit)
                     : "memory");
}
#endif

// The thread's stack guard page, used up by an overflow, set again below the stack pointer: the next
// overflow on this thread is caught as well.
__attribute__((noinline)) void rearmStackGuard() {
    volatile char here = 0;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const uintptr_t page = info.dwPageSize;
    const uintptr_t below = (reinterpret_cast<uintptr_t>(&here) & ~(page - 1)) - page;
    MEMORY_BASIC_INFORMATION region;
    if (!VirtualQuery(reinterpret_cast<void*>(below), &region, sizeof region) || region.State != MEM_COMMIT)
        return;
    DWORD old = 0;
    VirtualProtect(reinterpret_cast<void*>(below), page, PAGE_READWRITE | PAGE_GUARD, &old);
}

#if defined(__i386__)
// The unwinder refuses a chain that starts above its target: the records the first unwind pass left on
// the shared stack go, and so does the record whose handler faulted, whose turn is over.
void skipCollidedRecords(Frame* frame) {
    Registration* at;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(at));
    while (reinterpret_cast<uintptr_t>(at) >= overflowStack.low &&
           reinterpret_cast<uintptr_t>(at) < overflowStack.top)
        at = at->next;
    if (at != &frame->registration) at = at->next;
    __asm__ volatile("movl %0, %%fs:0" : : "r"(at) : "memory");
}
#define RECOVERY_CC __attribute__((fastcall))
#else
#define RECOVERY_CC
#endif

// Entered in place of the faulting instruction, with the frame in the first argument register.
[[noreturn]] RECOVERY_CC __attribute__((noinline)) void recover(Frame* frame) {
#if defined(__i386__)
    // The faulting state goes: fninit alone would leave the host's control word at its default.
    const unsigned long mxcsr = frame->mxcsr & ~0x3Ful;
    __asm__ volatile("fninit\n\tfldcw %0\n\tldmxcsr %1" : : "m"(frame->fpuControl), "m"(mxcsr));
    if (frame->overflowStack && !frame->widened) {
        frame->widened = true;
        widenStackBounds(frame);
    }
    if (frame->collided) skipCollidedRecords(frame);
    // Handlers registered inside the guarded code get their unwind call, innermost first, as with
    // __try/__except. The unwinder keeps none of ebx, esi and edi.
    void* target = &frame->registration;
    void* record = &frame->record;
    void* unwind = reinterpret_cast<void*>(&RtlUnwind);
    __asm__ volatile("pushl $0\n\t"
                     "pushl %%edx\n\t"
                     "pushl $0\n\t"
                     "pushl %%eax\n\t"
                     "call *%%ecx"
                     : "+a"(target), "+d"(record), "+c"(unwind)
                     :
                     : "ebx", "esi", "edi", "memory", "cc");
    // Handlers registered inside the guarded code are gone with their frames, and so is the guard's.
    __asm__ volatile("movl %0, %%fs:0" : : "r"(frame->registration.next) : "memory");
    if (frame->widened) restoreStackBounds(frame);
#endif
    __builtin_longjmp(frame->resume, 1);
}

// The first fault of a guard is the one reported; the unwind pass gets a copy of its record.
void recordFault(Frame* frame, const EXCEPTION_RECORD* record) {
    frame->recovering = true;
    frame->fault.code = record->ExceptionCode;
    frame->fault.pc = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
    frame->fault.write = 0;
    frame->fault.address = 0;
    if ((record->ExceptionCode == PL_FAULT_ACCESS_VIOLATION ||
         record->ExceptionCode == PL_FAULT_IN_PAGE_ERROR) &&
        record->NumberParameters >= 2) {
        frame->fault.write = record->ExceptionInformation[0] == 1 ? 1 : 0;
        frame->fault.address = record->ExceptionInformation[1];
    }
    frame->record = *record;
    frame->record.ExceptionRecord = nullptr;
}

// Records the fault and makes the thread continue in recover() as if it had just been called.
void redirect(Frame* frame, const EXCEPTION_RECORD* record, CONTEXT* context) {
    if (record->ExceptionCode == kStackOverflow) frame->overflowed = true;
    if (!frame->recovering) recordFault(frame, record);
    uintptr_t top;
#if defined(__i386__)
    // A fault of the recovery itself stays on the stack it happened on: a frame takes the shared stack
    // once, and gives it back once.
    if (frame->overflowStack) frame->collided = true;
    if (record->ExceptionCode == kStackOverflow && !frame->overflowStack) {
        frame->overflowStack = true;
        top = takeOverflowStack();
    } else {
        top = context->Esp - 64;
    }
#else
    top = context->Rsp - 256;
#endif
    const uintptr_t sp = (top & ~uintptr_t(15)) - 2 * sizeof(void*);
#if defined(__i386__)
    context->Esp = static_cast<DWORD>(sp);
    context->Eip = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&recover));
    context->Ecx = static_cast<DWORD>(reinterpret_cast<uintptr_t>(frame));
#else
    context->Rsp = sp;
    context->Rip = reinterpret_cast<DWORD64>(&recover);
    context->Rcx = reinterpret_cast<DWORD64>(frame);
#endif
}

#if defined(__i386__)

EXCEPTION_DISPOSITION __cdecl onException(EXCEPTION_RECORD* record, void* established, CONTEXT* context,
                                          void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    if (!isProcessorFault(record->ExceptionCode)) return ExceptionContinueSearch;
    redirect(static_cast<Frame*>(established), record, context);
    return ExceptionContinueExecution;
}

void enter(Frame& frame) {
    prepareOverflowStack();
    __asm__ volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(frame.fpuControl), "=m"(frame.mxcsr));
    frame.registration.handler = onException;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(frame.registration.next));
    __asm__ volatile("movl %0, %%fs:0" : : "r"(&frame.registration) : "memory");
}
void leave(Frame& frame) {
    __asm__ volatile("movl %0, %%fs:0" : : "r"(frame.registration.next) : "memory");
}

#else

DWORD slot = TLS_OUT_OF_INDEXES;

LONG CALLBACK onVectoredException(EXCEPTION_POINTERS* info) {
    if (!isProcessorFault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    Frame* frame = static_cast<Frame*>(TlsGetValue(slot));
    if (!frame) return EXCEPTION_CONTINUE_SEARCH;
    TlsSetValue(slot, frame->outer);
    redirect(frame, info->ExceptionRecord, info->ContextRecord);
    return EXCEPTION_CONTINUE_EXECUTION;
}

void* vectoredHandler = nullptr;

bool install() {
    slot = TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES) return false;
    vectoredHandler = AddVectoredExceptionHandler(1, onVectoredException);
    return vectoredHandler != nullptr;
}

// TlsGetValue clears the last error; the guarded code's last error must survive the guard.
void enter(Frame& frame) {
    static const bool installed = install();
    const DWORD error = GetLastError();
    frame.outer = installed ? static_cast<Frame*>(TlsGetValue(slot)) : nullptr;
    if (installed) TlsSetValue(slot, &frame);
    SetLastError(error);
}
void leave(Frame& frame) {
    const DWORD error = GetLastError();
    if (slot != TLS_OUT_OF_INDEXES) TlsSetValue(slot, frame.outer);
    SetLastError(error);
}

#endif

} // namespace

// Unloaded while the process goes on: no guard of this module is active (its threads hold it loaded), so
// what the guards took once per load goes back.
void plReleaseOverflowStack() {
#if defined(__i386__)
    if (__atomic_load_n(&overflowStackState, __ATOMIC_ACQUIRE) != 2) return;
    if (overflowStack.region) VirtualFree(overflowStack.region, 0, MEM_RELEASE);
    overflowStack = StackRange{};
    InterlockedExchange(&overflowStackState, 0);
#else
    if (vectoredHandler) RemoveVectoredExceptionHandler(vectoredHandler);
    vectoredHandler = nullptr;
    if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
    slot = TLS_OUT_OF_INDEXES;
#endif
}

namespace {

struct Leave {
    Frame& frame;
    ~Leave() { leave(frame); }
};

} // namespace

extern "C" int plGuard(PlGuardFn routine, void* context, PlFault* fault) {
    Frame frame;
    frame.fault = PlFault{};
    frame.outer = nullptr;
    frame.recovering = false;
    frame.overflowed = false;
    frame.overflowStack = false;
    frame.widened = false;
    frame.collided = false;
    if (__builtin_setjmp(frame.resume) == 0) {
        Leave scope{frame};
        enter(frame);
        routine(context);
        return 1;
    }
    // The handler (or the recovery) has already taken the guard off the thread.
    if (frame.overflowStack) InterlockedExchange(&overflowStackBusy, 0);
    if (frame.overflowed) rearmStackGuard();
    if (fault) *fault = frame.fault;
    return 0;
}
