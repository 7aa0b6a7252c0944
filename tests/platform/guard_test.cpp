// Fault guards on the real backend of each platform.
#include "common/faulting.h"
#include "platform/platform.h"

#include <atomic>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace {

// The address passes through memory so that the optimiser cannot see (and warn about) the constant.
FAULTING int readAt(uintptr_t address) {
    volatile uintptr_t opaque = address;
    return *reinterpret_cast<volatile int*>(opaque);
}
FAULTING void writeAt(uintptr_t address) {
    volatile uintptr_t opaque = address;
    *reinterpret_cast<volatile int*>(opaque) = 1;
}
// Storing the result in a volatile global keeps the compiler from dropping the division.
volatile int quotient;
FAULTING int divide(int a, int b) {
    // Read back from memory, so the compiler cannot see the zero and fold the division away.
    volatile int divisor = b;
    quotient = a / divisor;
    return quotient;
}
FAULTING void illegal() {
    __builtin_trap();
}

// Leaves values of its own in the registers a routine must keep for its caller, then faults: the guard
// has to give its caller back what they held.
FAULTING void clobberThenFault() {
#if defined(__x86_64__)
    __asm__ volatile(
        "movq $-1, %%rbx\n\tmovq $-1, %%r12\n\tmovq $-1, %%r13\n\tmovq $-1, %%r14\n\tmovq $-1, %%r15" ::
            : "rbx", "r12", "r13", "r14", "r15");
#elif defined(__i386__)
    __asm__ volatile("movl $-1, %%ebx\n\tmovl $-1, %%esi\n\tmovl $-1, %%edi" ::: "ebx", "esi", "edi");
#endif
    readAt(0x34);
}

// A few values that an optimising compiler keeps in those registers across the guard's call: they start
// from a value it cannot know.
volatile uint32_t mixSeed = 1;
struct Mix {
    uint32_t a = mixSeed, b = a + 1, c = a + 2, d = a + 4, e = a + 6;
    void step(uint32_t i) {
        a = a * 3 + 1;
        b = b * 5 + i;
        c ^= a + b;
        d += c;
        e = e * 7 + d;
    }
};

// One way to fault and the record it has to leave. The body is a plain function pointer, so its
// lambda cannot capture anything.
struct FaultCase {
    const char* name;
    void (*body)();
    uint32_t code;
    int write;
    uintptr_t address;
};

// Only a memory access has a direction and an address; the other two kinds expect 0 in both.
const FaultCase faultCases[] = {
    {"read", [] { readAt(0x34); }, PL_FAULT_ACCESS_VIOLATION, 0, 0x34},
    {"write", [] { writeAt(0x34); }, PL_FAULT_ACCESS_VIOLATION, 1, 0x34},
    {"read high", [] { readAt(0x1000); }, PL_FAULT_ACCESS_VIOLATION, 0, 0x1000},
    {"divide", [] { divide(7, 0); }, PL_FAULT_INT_DIVIDE_BY_ZERO, 0, 0},
    {"illegal", [] { illegal(); }, PL_FAULT_ILLEGAL_INSTRUCTION, 0, 0},
};

class GuardFault : public testing::TestWithParam<FaultCase> {};

TEST_P(GuardFault, EndsOnlyTheOperationWithItsRecord) {
    const FaultCase& c = GetParam();
    PlFault fault{};
    bool after = false;
    EXPECT_EQ(plGuarded(
                  [&] {
                      c.body();
                      // Not reached, because control leaves the body at the fault and does not
                      // resume behind it.
                      after = true;
                  },
                  &fault),
              0);
    EXPECT_FALSE(after);
    EXPECT_EQ(fault.code, c.code);
    EXPECT_EQ(fault.write, c.write);
    EXPECT_EQ(fault.address, c.address);
    // The exact position depends on the build, so here it only has to be set.
    EXPECT_NE(fault.pc, 0u);
    // The process and the guard go on working.
    EXPECT_EQ(plGuarded([] {}, &fault), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardFault, testing::ValuesIn(faultCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (ch == ' ') ch = '_';
    return name;
});

TEST(Guard, RunsToTheEndAndLeavesTheRecordAlone) {
    PlFault fault{};
    // A marker: a body without a fault leaves the record untouched, so a caller has to initialise
    // it before reading it.
    fault.code = 77;
    int ran = 0;
    EXPECT_EQ(plGuarded([&] { ran = 1; }, &fault), 1);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(fault.code, 77u);
}

TEST(Guard, PcPointsIntoTheFaultingFunction) {
    PlFault fault{};
    ASSERT_EQ(plGuarded([] { readAt(0x34); }, &fault), 0);
    // The position has to lie in readAt itself, not in the guard or the lambda; 256 bytes leave
    // ample room for so short a function.
    const uintptr_t start = reinterpret_cast<uintptr_t>(&readAt);
    EXPECT_GE(fault.pc, start);
    EXPECT_LT(fault.pc, start + 256);
}

TEST(Guard, InnerGuardTakesTheFaultOuterContinues) {
    PlFault inner{}, outer{};
    int steps = 0;
    EXPECT_EQ(plGuarded(
                  [&] {
                      steps += 1;
                      EXPECT_EQ(plGuarded([] { readAt(0x34); }, &inner), 0);
                      steps += 10;
                  },
                  &outer),
              1);
    // 1 + 10: the outer body went on behind the inner fault, and its own record stayed empty.
    EXPECT_EQ(steps, 11);
    EXPECT_EQ(inner.code, PL_FAULT_ACCESS_VIOLATION);
    EXPECT_EQ(outer.code, 0u);
}

TEST(Guard, FaultAfterInnerGuardEndedGoesToOuter) {
    PlFault inner{}, outer{};
    EXPECT_EQ(plGuarded(
                  [&] {
                      EXPECT_EQ(plGuarded([] {}, &inner), 1);
                      // The inner guard has returned and no longer takes part, so the fault
                      // belongs to the outer one.
                      writeAt(0x40);
                  },
                  &outer),
              0);
    EXPECT_EQ(outer.code, PL_FAULT_ACCESS_VIOLATION);
    EXPECT_EQ(outer.write, 1);
    EXPECT_EQ(outer.address, 0x40u);
}

TEST(Guard, TheCallersRegistersSurviveAFault) {
    Mix mine;
    int faults = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        faults += plGuard([](void*) { clobberThenFault(); }, nullptr, nullptr) == 0;
        mine.step(i);
    }
    Mix plain;
    for (uint32_t i = 0; i < 8; ++i)
        plain.step(i);
    EXPECT_EQ(faults, 8);
    EXPECT_EQ(mine.a, plain.a);
    EXPECT_EQ(mine.b, plain.b);
    EXPECT_EQ(mine.c, plain.c);
    EXPECT_EQ(mine.d, plain.d);
    EXPECT_EQ(mine.e, plain.e);
}

TEST(Guard, NullRecordAndManyFaultsInARow) {
    // The record is optional. The many rounds show that a fault uses up nothing the next one
    // needs.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(plGuarded([] { readAt(0x34); }, nullptr), 0);
    PlFault fault{};
    EXPECT_EQ(plGuarded([] { divide(1, 0); }, &fault), 0);
    EXPECT_EQ(fault.code, PL_FAULT_INT_DIVIDE_BY_ZERO);
}

#ifndef _WIN32
// Faults outside every guard still go to whoever handled them before (here the default action or a
// sanitizer): the process ends, even on a thread whose guards have all returned.
TEST(GuardDeathTest, FaultOutsideAnyGuardEndsTheProcess) {
    // This style starts the test program anew for the child instead of only forking it, which
    // suits a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            PlFault fault{};
            plGuarded([] { readAt(0x34); }, &fault);
            readAt(0x34);
        },
        "");
    EXPECT_DEATH(divide(1, 0), "");
}

// After a fault the thread's signal mask is what the guarded code had: nothing left blocked by the
// delivery, nothing the code blocked itself undone.
TEST(Guard, SignalMaskSurvivesAFault) {
    sigset_t usr1, before, after;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    // Blocks one signal that has nothing to do with faults and keeps the old mask for the end.
    pthread_sigmask(SIG_BLOCK, &usr1, &before);
    // Repeated because a fault signal left blocked by the first round would make the next fault
    // end the process.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(plGuarded([] { readAt(0x34); }, nullptr), 0);
    // With a null set the call changes nothing and only reads the mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    EXPECT_TRUE(sigismember(&after, SIGUSR1));
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        EXPECT_FALSE(sigismember(&after, sig)) << sig;
    // The mask belongs to the thread, which goes on to run other tests.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
#endif

#if defined(_WIN32) && defined(__i386__)
// A thread routine needs this calling convention on 32-bit Windows; elsewhere the default is right
// and the macro is empty.
#define ROUTINE_CC __stdcall
#else
#define ROUTINE_CC
#endif

// Atomic because four threads count in it at the same time.
std::atomic<int> threadFaults{0};

unsigned ROUTINE_CC faultingThread(void*) {
    for (int i = 0; i < 200; ++i) {
        PlFault fault{};
        // A round counts only if the fault came back to this thread's guard with the right kind
        // and direction.
        if (plGuarded([] { writeAt(0x34); }, &fault) == 0 && fault.code == PL_FAULT_ACCESS_VIOLATION &&
            fault.write == 1)
            ++threadFaults;
    }
    return 0;
}

TEST(Guard, EachThreadHasItsOwnGuards) {
    // The counter is global, so a repeated run would otherwise start from the old total.
    threadFaults = 0;
    PlHandle threads[4];
    for (auto& t : threads) {
        t = plCreateThread(0, faultingThread, nullptr, 0, nullptr);
        ASSERT_NE(t, nullptr);
    }
    // Meanwhile this thread's guards keep working too.
    PlFault fault{};
    EXPECT_EQ(plGuarded([] { readAt(0x34); }, &fault), 0);
    for (auto t : threads) {
        EXPECT_EQ(plWait(t, 10000), PL_WAIT_OBJECT_0);
        plCloseHandle(t);
    }
    // 4 threads with 200 faults each; a fault that went to another thread's guard would be missing
    // here.
    EXPECT_EQ(threadFaults.load(), 800);
}

} // namespace
