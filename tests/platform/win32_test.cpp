// The Windows backend's token, serial port and file calls against the real system.
#ifdef _WIN32
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

__attribute__((noipa)) uintptr_t readAddress() {
    return 0x38;
}

TEST(Win32Token, AdministratorAnswerIsStable) {
    const int first = plIsAdministrator();
    EXPECT_TRUE(first == 0 || first == 1);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(plIsAdministrator(), first);
}

TEST(Win32Token, UnknownPrivilegeIsRefused) {
    EXPECT_EQ(plEnablePrivilege("SeNoSuchPrivilegeAtAll"), 0);
    const int first = plEnablePrivilege("SeSystemtimePrivilege");
    EXPECT_TRUE(first == 0 || first == 1);
    EXPECT_EQ(plEnablePrivilege("SeSystemtimePrivilege"), first);
}

TEST(Win32Serial, MissingPortAndNoHandle) {
    EXPECT_EQ(plOpenSerial("\\\\.\\COM199"), PL_INVALID_HANDLE);
    EXPECT_EQ(plSetRts(nullptr, 1), 0);
    EXPECT_EQ(plSetRts(PL_INVALID_HANDLE, 0), 0);
}

TEST(Win32File, WritesReachTheHandle) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 4096));
    EXPECT_EQ(plWriteFile(writeEnd, "tree\r\n", 6), 1);
    char buffer[16] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "tree\r\n");
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
}

TEST(Win32Guard, LastErrorOfTheGuardedCodeSurvives) {
    EXPECT_EQ(plGuarded([] { SetLastError(4321); }, nullptr), 1);
    EXPECT_EQ(GetLastError(), 4321u);
}

// A fault that a handler inside the guarded code deals with stays that handler's, as with __try.
TEST(Win32Guard, HandlersInsideTheGuardedCodeComeFirst) {
    BOOL bad = FALSE;
    EXPECT_EQ(plGuarded([&] { bad = IsBadReadPtr(reinterpret_cast<void*>(0x34), 4); }, nullptr), 1);
    EXPECT_TRUE(bad);
    // And after a fault that ended a guard, such handlers still work.
    PlFault fault{};
    EXPECT_EQ(plGuarded([] { *reinterpret_cast<volatile int*>(readAddress()) = 0; }, &fault), 0);
    EXPECT_EQ(fault.write, 1);
    EXPECT_TRUE(IsBadReadPtr(reinterpret_cast<void*>(0x34), 4));
    EXPECT_FALSE(IsBadReadPtr(&fault, sizeof fault));
}

// ---- faults of every kind, under the real structured exception dispatch ----------------------------
#define WIN32_FAULTING __attribute__((noipa))

// Every code the guard takes as a processor fault, raised as the processor would report it.
const uint32_t kFaultCodes[] = {0xC0000005u, 0xC0000006u, 0xC000008Cu, 0x80000002u, 0xC0000094u, 0xC0000095u,
                                0xC000001Du, 0xC0000096u, 0xC000008Du, 0xC000008Eu, 0xC000008Fu, 0xC0000090u,
                                0xC0000091u, 0xC0000092u, 0xC0000093u, 0xC00002B4u, 0xC00002B5u, 0xC00000FDu};

TEST(Win32Guard, EveryProcessorFaultCodeEndsTheOperation) {
    for (uint32_t code : kFaultCodes) {
        PlFault fault{};
        EXPECT_EQ(plGuarded([code] { RaiseException(code, 0, 0, nullptr); }, &fault), 0) << std::hex << code;
        EXPECT_EQ(fault.code, code);
    }
}

// Bounded far beyond any thread's stack, so that the compiler sees an end.
WIN32_FAULTING int recurse(int depth) {
    volatile char room[4096];
    room[0] = char(depth);
    return depth > (1 << 20) ? 0 : recurse(depth + 1) + room[0];
}

// The guard page the overflow used up is set again: the second and every later overflow are caught too.
TEST(Win32Guard, StackOverflowThreeTimesInARow) {
    for (int i = 0; i < 3; ++i) {
        PlFault fault{};
        ASSERT_EQ(plGuarded([] { recurse(0); }, &fault), 0) << i;
        EXPECT_EQ(fault.code, 0xC00000FDu);
        EXPECT_EQ(plGuarded([] {}, &fault), 1);
    }
}

unsigned short controlWord() {
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
WIN32_FAULTING void invalidX87() {
    volatile double minusOne = -1.0;
    double in = minusOne, out;
    __asm__ volatile("fldl %1\n\tfsqrt\n\tfwait\n\tfstpl %0" : "=m"(out) : "m"(in));
    (void)out;
}

// A host that unmasks x87 invalid operations: the fault is caught, its control word stays, nothing is
// left pending and no register is lost, fault after fault.
TEST(Win32Guard, X87InvalidOperationWithTheExceptionUnmasked) {
    const unsigned short saved = controlWord();
    const unsigned short unmasked = static_cast<unsigned short>(saved & ~1u);
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(unmasked));
    for (int i = 0; i < 12; ++i) {
        PlFault fault{};
        ASSERT_EQ(plGuarded([] { invalidX87(); }, &fault), 0) << i;
        EXPECT_EQ(fault.code, 0xC0000090u);
        EXPECT_EQ(controlWord(), unmasked);
        unsigned short status;
        __asm__ volatile("fnstsw %0" : "=m"(status));
        EXPECT_EQ(status & 0x3F, 0) << i;
    }
    __asm__ volatile("fldcw %0" : : "m"(saved));
    volatile double two = 2.0;
    EXPECT_EQ(two * 1.5, 3.0);
}

struct InnerRecord {
    InnerRecord* next;
    EXCEPTION_DISPOSITION(__cdecl* handler)(EXCEPTION_RECORD*, void*, CONTEXT*, void*);
};
volatile int unwindCalls = 0;
volatile uint32_t unwindCode = 0;
EXCEPTION_DISPOSITION __cdecl innerHandler(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
    if (record->ExceptionFlags & EXCEPTION_UNWINDING) {
        unwindCalls = unwindCalls + 1;
        unwindCode = record->ExceptionCode;
    }
    return ExceptionContinueSearch;
}
// A handler record of the guarded code itself, as __try/__finally leaves it, then a fault.
WIN32_FAULTING void faultInsideAHandler(uintptr_t address) {
    InnerRecord inner{nullptr, innerHandler};
    __asm__ volatile("movl %%fs:0, %0\n\tmovl %1, %%fs:0" : "=&r"(inner.next) : "r"(&inner) : "memory");
    volatile uintptr_t opaque = address;
    *reinterpret_cast<volatile int*>(opaque) = 1;
    __asm__ volatile("movl %0, %%fs:0" : : "r"(inner.next) : "memory");
}

// The same, with a stack overflow for the fault.
WIN32_FAULTING void overflowInsideAHandler(decltype(InnerRecord::handler) handler) {
    InnerRecord inner{nullptr, handler};
    __asm__ volatile("movl %%fs:0, %0\n\tmovl %1, %%fs:0" : "=&r"(inner.next) : "r"(&inner) : "memory");
    recurse(0);
    __asm__ volatile("movl %0, %%fs:0" : : "r"(inner.next) : "memory");
}

TEST(Win32Guard, HandlersInsideTheGuardedCodeAreUnwound) {
    unwindCalls = 0;
    void* before;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(before));
    PlFault fault{};
    EXPECT_EQ(plGuarded([] { faultInsideAHandler(0x34); }, &fault), 0);
    EXPECT_EQ(fault.code, PL_FAULT_ACCESS_VIOLATION);
    EXPECT_EQ(unwindCalls, 1);
    EXPECT_EQ(unwindCode, PL_FAULT_ACCESS_VIOLATION);
    void* after;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(after));
    EXPECT_EQ(after, before);
    // And an overflow unwinds them as well.
    unwindCalls = 0;
    EXPECT_EQ(plGuarded([] { overflowInsideAHandler(innerHandler); }, &fault), 0);
    EXPECT_EQ(fault.code, 0xC00000FDu);
    EXPECT_EQ(unwindCalls, 1);
}

volatile int faultingUnwinds = 0;
// Faults the first time it is unwound, as a host's __finally block might.
EXCEPTION_DISPOSITION __cdecl faultingUnwindHandler(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
    if (!(record->ExceptionFlags & EXCEPTION_UNWINDING)) return ExceptionContinueSearch;
    const int calls = faultingUnwinds;
    faultingUnwinds = calls + 1;
    if (calls == 0) *reinterpret_cast<volatile int*>(readAddress()) = 1;
    return ExceptionContinueSearch;
}

// A fault inside the recovery of an overflow: the overflow is what the guard reports, and the shared
// recovery stack is given back, so that the next overflow is caught too.
TEST(Win32Guard, HandlerFaultingWhileUnwoundAfterAnOverflow) {
    void* before;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(before));
    faultingUnwinds = 0;
    PlFault fault{};
    EXPECT_EQ(plGuarded([] { overflowInsideAHandler(faultingUnwindHandler); }, &fault), 0);
    EXPECT_EQ(faultingUnwinds, 1); // its turn ended with its fault
    EXPECT_EQ(fault.code, 0xC00000FDu);
    EXPECT_EQ(fault.address, 0u);
    EXPECT_EQ(fault.write, 0);
    void* after;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(after));
    EXPECT_EQ(after, before);
    fault = PlFault{};
    ASSERT_EQ(plGuarded([] { recurse(0); }, &fault), 0);
    EXPECT_EQ(fault.code, 0xC00000FDu);
    EXPECT_EQ(plGuarded([] {}, &fault), 1);
}

// Real instructions of the other kinds.
WIN32_FAULTING void privileged() {
    __asm__ volatile("hlt");
}
WIN32_FAULTING void overflowTrap() {
    __asm__ volatile("movl $0x7FFFFFFF, %%eax\n\taddl $1, %%eax\n\tinto" : : : "eax", "cc");
}
WIN32_FAULTING void outOfBounds() {
    static const int32_t bounds[2] = {0, 3};
    __asm__ volatile("movl $7, %%eax\n\tboundl %%eax, %0" : : "m"(bounds) : "eax");
}
WIN32_FAULTING void x87ZeroDivide() {
    const unsigned short saved = controlWord();
    const unsigned short unmasked = static_cast<unsigned short>(saved & ~4u);
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(unmasked));
    volatile double zero = 0.0;
    double one = 1.0, out;
    __asm__ volatile("fldl %1\n\tfdivl %2\n\tfwait\n\tfstpl %0" : "=m"(out) : "m"(one), "m"(zero));
    (void)out;
}

TEST(Win32Guard, InstructionsOfEveryOtherKind) {
    const unsigned short saved = controlWord();
    const struct {
        void (*body)();
        uint32_t code;
    } cases[] = {{privileged, 0xC0000096u},
                 {overflowTrap, 0xC0000095u},
                 {outOfBounds, 0xC000008Cu},
                 {x87ZeroDivide, 0xC000008Eu}};
    for (const auto& c : cases) {
        PlFault fault{};
        EXPECT_EQ(plGuarded(c.body, &fault), 0) << std::hex << c.code;
        EXPECT_EQ(fault.code, c.code);
        __asm__ volatile("fldcw %0" : : "m"(saved));
    }
}

} // namespace
#endif
