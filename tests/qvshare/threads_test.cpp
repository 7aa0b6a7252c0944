/*
 * Starts threads through qvsBeginThread and checks the handle, the recorded request and whether
 * the routine ran. The routine adds one to a shared counter, so a test waits on the handle before
 * it reads the final count, and closes the handle afterwards. The fixture resets the recorded
 * requests and the counter before each test, which lets a test expect exactly 0 or 1.
 */
#include "qvshare/qvshare_ref.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<int> runs{0};

unsigned HOST_THREAD_CC countRun(void* parameter) {
    static_cast<std::atomic<int>*>(parameter)->fetch_add(1);
    return 0;
}

class ThreadsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qvsRefReset();
        runs = 0;
    }
    void TearDown() override { qvsRefReset(); }
};

TEST_F(ThreadsTest, RunsAtOnceAndRemembersTheRequest) {
    unsigned id = 0;
    const uintptr_t handle = qvsBeginThread(nullptr, 16384, countRun, &runs, 0, &id, "worker A");
    ASSERT_NE(handle, 0u);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(plWait(reinterpret_cast<PlHandle>(handle), 5000), PL_WAIT_OBJECT_0);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_STREQ(qvsRefLastThreadName(), "worker A");
    EXPECT_EQ(qvsRefLastThreadStackSize(), 16384u);
    EXPECT_EQ(qvsRefLastThreadFlags(), 0u);
    plCloseHandle(reinterpret_cast<PlHandle>(handle));
}

TEST_F(ThreadsTest, SuspendedDoesNothingUntilResumed) {
    unsigned id = 0;
    const uintptr_t handle = qvsBeginThread(nullptr, 0, countRun, &runs, 4, &id, "worker B");
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(qvsRefLastThreadFlags(), 4u);
    const PlHandle thread = reinterpret_cast<PlHandle>(handle);
    // Flag 4 creates the thread suspended, so this wait has to run out, and the counter must still
    // be 0 after it.
    EXPECT_EQ(plWait(thread, 50), PL_WAIT_TIMEOUT);
    EXPECT_EQ(runs.load(), 0);
    // The result is the suspend count before the call: 1 means that this single resume lets the
    // thread run.
    EXPECT_EQ(plResumeThread(thread), 1u);
    EXPECT_EQ(plWait(thread, 5000), PL_WAIT_OBJECT_0);
    EXPECT_EQ(runs.load(), 1);
    plCloseHandle(thread);
}

TEST_F(ThreadsTest, FailedStartsGiveZero) {
    // Each start uses up one failure: "one" and "two" give 0, "three" runs, and the counter ends
    // at 1.
    qvsRefFailNextThreads(2);
    unsigned id = 77;
    EXPECT_EQ(qvsBeginThread(nullptr, 0, countRun, &runs, 0, &id, "one"), 0u);
    EXPECT_EQ(qvsBeginThread(nullptr, 0, countRun, &runs, 0, &id, "two"), 0u);
    // A start that fails still records its name.
    EXPECT_STREQ(qvsRefLastThreadName(), "two");
    const uintptr_t handle = qvsBeginThread(nullptr, 0, countRun, &runs, 0, &id, "three");
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(plWait(reinterpret_cast<PlHandle>(handle), 5000), PL_WAIT_OBJECT_0);
    plCloseHandle(reinterpret_cast<PlHandle>(handle));
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(ThreadsTest, ResetClearsPendingFailures) {
    qvsRefFailNextThreads(1);
    qvsRefReset();
    unsigned id = 0;
    const uintptr_t handle = qvsBeginThread(nullptr, 0, countRun, &runs, 0, &id, "after reset");
    ASSERT_NE(handle, 0u);
    // Waiting also keeps this routine from adding to the counter after the next test has set it to
    // 0.
    EXPECT_EQ(plWait(reinterpret_cast<PlHandle>(handle), 5000), PL_WAIT_OBJECT_0);
    plCloseHandle(reinterpret_cast<PlHandle>(handle));
}

TEST_F(ThreadsTest, NoRoutineNoThread) {
    unsigned id = 0;
    EXPECT_EQ(qvsBeginThread(nullptr, 0, nullptr, nullptr, 0, &id, "none"), 0u);
}

} // namespace
