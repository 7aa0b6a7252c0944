// Events, threads, locks, atomics, memory and the last error on the real backend of each platform.
#include "platform/platform.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

namespace {

#if defined(_WIN32) && defined(__i386__)
// A thread routine on 32-bit Windows has to pop its own argument, so the routines below carry
// __stdcall there; with the default convention the stack would be off when they return. Elsewhere
// the macro is empty.
#define ROUTINE_CC __stdcall
#else
#define ROUTINE_CC
#endif

using Clock = std::chrono::steady_clock;

// Whole milliseconds, fraction cut off. The steady clock does not jump when the system time is
// set, so a measured span cannot turn negative.
long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(Event, ManualResetStaysSignalled) {
    PlHandle e = plCreateEvent(1, 0);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e, PL_INVALID_HANDLE);
    EXPECT_EQ(plWait(e, 0), PL_WAIT_TIMEOUT);
    EXPECT_EQ(plSetEvent(e), 1);
    EXPECT_EQ(plWait(e, 0), PL_WAIT_OBJECT_0);
    // A wait does not consume a manual-reset event, so one set serves this second wait too.
    EXPECT_EQ(plWait(e, 0), PL_WAIT_OBJECT_0);
    EXPECT_EQ(plCloseHandle(e), 1);
}

// The second argument makes the event start signalled. The first wait takes that signal, the next
// finds none, and it needs a new set to pass again.
TEST(Event, AutoResetReleasesOneWait) {
    PlHandle e = plCreateEvent(0, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(plWait(e, 0), PL_WAIT_OBJECT_0);
    EXPECT_EQ(plWait(e, 0), PL_WAIT_TIMEOUT);
    plSetEvent(e);
    EXPECT_EQ(plWait(e, 0), PL_WAIT_OBJECT_0);
    plCloseHandle(e);
}

TEST(Event, TimeoutTakesRealTime) {
    PlHandle e = plCreateEvent(1, 0);
    const auto start = Clock::now();
    EXPECT_EQ(plWait(e, 30), PL_WAIT_TIMEOUT);
    // The 5 ms of slack allows for coarse timer ticks and for the fraction msSince cuts off.
    EXPECT_GE(msSince(start), 25);
    plCloseHandle(e);
}

unsigned ROUTINE_CC setLater(void* event) {
    plSetEvent(static_cast<PlHandle>(event));
    return 0;
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait) {
    PlHandle e = plCreateEvent(0, 0);
    PlHandle t = plCreateThread(0, setLater, e, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // Either order of the two threads passes: a set that comes before the wait stays stored in the
    // event until this wait takes it.
    EXPECT_EQ(plWait(e, PL_INFINITE), PL_WAIT_OBJECT_0);
    EXPECT_EQ(plWait(t, 5000), PL_WAIT_OBJECT_0);
    plCloseHandle(t);
    plCloseHandle(e);
}

TEST(Handle, UnknownHandleFails) {
    PlHandle e = plCreateEvent(1, 1);
    ASSERT_EQ(plCloseHandle(e), 1);
    // Clears the last error, so that the code read below can only come from the second close.
    // Creating another handle in between could reuse the closed value and spoil the check.
    plSetLastError(0);
    EXPECT_EQ(plCloseHandle(e), 0);
    EXPECT_EQ(plGetLastError(), PL_ERROR_INVALID_HANDLE);
    EXPECT_EQ(plWait(e, 0), PL_WAIT_FAILED);
    EXPECT_EQ(plSetEvent(e), 0);
}

// Lives on the stack of the test, which therefore has to wait for its thread before returning.
struct Counter {
    std::atomic<int> runs{0};
};

unsigned ROUTINE_CC countRun(void* p) {
    ++static_cast<Counter*>(p)->runs;
    return 5;
}

TEST(Thread, CreatedSuspendedRunsOnlyAfterResume) {
    Counter counter;
    unsigned id = 0;
    PlHandle t = plCreateThread(0, countRun, &counter, PL_CREATE_SUSPENDED, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    // The 50 ms give a thread that started in spite of the flag time to show itself in the
    // counter.
    EXPECT_EQ(plWait(t, 50), PL_WAIT_TIMEOUT);
    EXPECT_EQ(counter.runs.load(), 0);
    // The result is the suspend count before the call: 1 for the waiting thread here, 0 further
    // down, when the thread has already ended.
    EXPECT_EQ(plResumeThread(t), 1u);
    EXPECT_EQ(plWait(t, 5000), PL_WAIT_OBJECT_0);
    EXPECT_EQ(counter.runs.load(), 1);
    EXPECT_EQ(plResumeThread(t), 0u);
    EXPECT_EQ(plCloseHandle(t), 1);
}

TEST(Thread, CreatedRunningEnds) {
    Counter counter;
    PlHandle t = plCreateThread(0, countRun, &counter, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(plWait(t, 5000), PL_WAIT_OBJECT_0);
    EXPECT_EQ(plWait(t, 0), PL_WAIT_OBJECT_0);
    EXPECT_EQ(counter.runs.load(), 1);
    plCloseHandle(t);
}

// The emulated machine's own terminate. On Windows this is the system's call; Wine does not survive a
// thread terminated before it ever ran (the process crashes later), so it is not exercised there.
#ifndef _WIN32
TEST(Thread, TerminatedWhileSuspendedNeverRuns) {
    Counter counter;
    PlHandle t = plCreateThread(0, countRun, &counter, PL_CREATE_SUSPENDED, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(plTerminateThread(t, 3), 1);
    // The wait succeeds although the routine never began: termination alone signals the handle.
    EXPECT_EQ(plWait(t, 5000), PL_WAIT_OBJECT_0);
    EXPECT_EQ(counter.runs.load(), 0);
    plCloseHandle(t);
}
#endif

// The value is a plain long, so only the lock keeps its additions whole. The lock must be
// initialised before the first thread starts and deleted after the last has ended.
struct Shared {
    PlLock lock;
    long value = 0;
};

unsigned ROUTINE_CC addUnderLock(void* p) {
    auto* s = static_cast<Shared*>(p);
    for (int i = 0; i < 20000; ++i) {
        plLockEnter(&s->lock);
        plLockEnter(&s->lock); // a critical section may be entered again by its owner
        s->value += 1;
        // Ownership is counted: after this leave the thread still holds the lock, and only the
        // second lets another one in.
        plLockLeave(&s->lock);
        plLockLeave(&s->lock);
    }
    return 0;
}

TEST(Lock, ExcludesOtherThreadsAndIsRecursive) {
    Shared s;
    plLockInit(&s.lock);
    PlHandle threads[4];
    for (auto& t : threads)
        t = plCreateThread(0, addUnderLock, &s, 0, nullptr);
    for (auto t : threads) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(plWait(t, 20000), PL_WAIT_OBJECT_0);
        plCloseHandle(t);
    }
    // 4 threads times 20000 rounds; a lost update would leave less.
    EXPECT_EQ(s.value, 80000);
    plLockDelete(&s.lock);
}

volatile uint32_t sum32 = 0;

unsigned ROUTINE_CC addAtomically(void*) {
    for (int i = 0; i < 20000; ++i)
        plAtomicAdd32(&sum32, 3);
    return 0;
}

TEST(Atomic, ThirtyTwoBitExchangeAndAdd) {
    volatile uint32_t v = 5;
    // Both calls return the value from before the change: the exchange gives 5, the addition gives
    // 9 and leaves 8.
    EXPECT_EQ(plAtomicExchange32(&v, 9), 5u);
    EXPECT_EQ(plAtomicAdd32(&v, 0xFFFFFFFFu), 9u); // adding -1 wraps like InterlockedExchangeAdd
    EXPECT_EQ(v, 8u);

    sum32 = 0;
    PlHandle threads[4];
    for (auto& t : threads)
        t = plCreateThread(0, addAtomically, nullptr, 0, nullptr);
    for (auto t : threads) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(plWait(t, 20000), PL_WAIT_OBJECT_0);
        plCloseHandle(t);
    }
    // 4 threads times 20000 rounds times 3. A plain read is enough once all the threads have been
    // waited for.
    EXPECT_EQ(sum32, 240000u);
}

TEST(Atomic, SixtyFourBitReadAndExchange) {
    // The two 32-bit halves differ, so a torn or swapped read would not match.
    volatile int64_t v = 0x123456789ABCDEF0LL;
    EXPECT_EQ(plAtomicRead64(&v), 0x123456789ABCDEF0LL);
    EXPECT_EQ(plAtomicExchange64(&v, -2), 0x123456789ABCDEF0LL);
    EXPECT_EQ(plAtomicRead64(&v), -2);
}

TEST(Memory, ZeroFilledAndReleased) {
    auto* block = static_cast<uint8_t*>(plAlloc(1000));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(block[i], 0) << i;
    block[999] = 7;
    plFree(block, 1000);
    plFree(nullptr, 10);
}

unsigned ROUTINE_CC readLastError(void* out) {
    *static_cast<uint32_t*>(out) = plGetLastError();
    return 0;
}

TEST(LastError, BelongsToTheThread) {
    plSetLastError(1234);
    // Starts at 99, so that the 0 expected below proves the new thread wrote its own, still unset
    // error instead of seeing 1234.
    uint32_t other = 99;
    PlHandle t = plCreateThread(0, readLastError, &other, 0, nullptr);
    ASSERT_NE(t, nullptr);
    plWait(t, 5000);
    plCloseHandle(t);
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(plGetLastError(), 1234u);
}

TEST(Time, TickAndClockReadable) {
    const uint32_t a = plTickCount();
    const uint32_t b = plTickCount();
    // The unsigned difference holds across a wrap of the counter: from 0xFFFFFFFF to 1 it gives 2.
    EXPECT_LT(b - a, 1000u);
    PlSystemTime st{};
    plGetSystemTime(&st);
    EXPECT_GE(st.wYear, 2020);
    EXPECT_GE(st.wMonth, 1);
    EXPECT_LE(st.wMonth, 12);
    EXPECT_LE(st.wDayOfWeek, 6);
    EXPECT_LT(st.wMilliseconds, 1000);
}

} // namespace
