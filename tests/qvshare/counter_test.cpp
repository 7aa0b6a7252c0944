/*
 * Checks a counter that tests can steer: tscRefSet fixes its availability, frequency and value,
 * tscRefAdvance moves it by hand and tscRefFollowRealTime lets it run. The shared block and the
 * exact time source have switches of the same kind. These settings outlive a test, so the fixture
 * calls qvsRefReset before and after each one, and one test checks that this call brings the
 * defaults back.
 */
#include "qvshare/qvshare_ref.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

class CounterTest : public ::testing::Test {
  protected:
    void SetUp() override { qvsRefReset(); }
    void TearDown() override { qvsRefReset(); }
};

TEST_F(CounterTest, Defaults) {
    EXPECT_NE(tscUse(), 0);
    uint64_t value = 1;
    EXPECT_NE(tscGetPF(&value), 0);
    EXPECT_EQ(value, 10000000u);
    EXPECT_NE(tscGetPC(&value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(qvsIF_LANG, 1);
}

TEST_F(CounterTest, MovesOnlyWhenTold) {
    tscRefSet(1, 3579545, 1000);
    uint64_t value = 0;
    tscGetPC(&value);
    EXPECT_EQ(value, 1000u);
    tscRefAdvance(3579545);
    tscGetPC(&value);
    // 1000 + 3579545, one second's worth of ticks at this frequency.
    EXPECT_EQ(value, 3580545u);
    tscGetPF(&value);
    EXPECT_EQ(value, 3579545u);
    tscRefSet(0, 0, 0);
    EXPECT_EQ(tscUse(), 0);
    EXPECT_EQ(tscGetPF(&value), 0);
    EXPECT_EQ(tscGetPF(nullptr), 0);
    EXPECT_EQ(tscGetPC(nullptr), 0);
}

TEST_F(CounterTest, FollowsRealTimeAtItsFrequency) {
    tscRefSet(1, 1000000, 500);
    tscRefFollowRealTime();
    uint64_t first = 0, later = 0;
    tscGetPC(&first);
    EXPECT_GE(first, 500u);
    // Leaves as soon as 2000 ticks have passed; the 5000 sleeps only bound the wait if the counter
    // stands still.
    for (int i = 0; i < 5000 && later < first + 2000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tscGetPC(&later);
    }
    EXPECT_GE(later, first + 2000); // at 1 MHz, 2 ms
    tscRefSet(1, 1000000, 7);       // back to manual
    tscGetPC(&later);
    EXPECT_EQ(later, 7u);
}

TEST_F(CounterTest, SharedBlock) {
    void* block = tscMmf();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
    const uint8_t zero[16] = {};
    EXPECT_EQ(std::memcmp(block, zero, 16), 0);
    auto* words = static_cast<volatile int64_t*>(block);
    // The exchange returns the old value. Index 1 is the second 64-bit word, bytes 8 to 15 of the
    // block.
    EXPECT_EQ(qvsInterlockedExchange64(&words[1], -5), 0);
    EXPECT_EQ(qvsInterlockedExchange64(&words[1], 6), -5);
    EXPECT_EQ(qvsInterlockedRead64(&words[1]), 6);
    // Clears the contents only; the address in use stays valid.
    tscRefResetBlock();
    EXPECT_EQ(qvsInterlockedRead64(&words[1]), 0);
    tscRefSetBlockPresent(0);
    EXPECT_EQ(tscMmf(), nullptr);
    tscRefSetBlockPresent(1);
    // Hiding the block does not replace it: the same address comes back.
    EXPECT_EQ(tscMmf(), block);
}

TEST_F(CounterTest, ResetRestoresEverything) {
    // Moves the settings off their defaults first, so that the reset has something to undo.
    tscRefSet(0, 5, 5);
    tscRefSetBlockPresent(0);
    qvsIF_LANG = 0;
    qvsRefSetExactTime(0, nullptr);
    qvsRefReset();
    EXPECT_NE(tscUse(), 0);
    uint64_t value = 0;
    tscGetPF(&value);
    EXPECT_EQ(value, 10000000u);
    ASSERT_NE(tscMmf(), nullptr);
    EXPECT_EQ(qvsInterlockedRead64(static_cast<volatile int64_t*>(tscMmf())), 0);
    EXPECT_EQ(qvsIF_LANG, 1);
    PlSystemTime t{};
    EXPECT_NE(qvsGetExactSystemTime(&t), 0);
}

TEST_F(CounterTest, ExactTimeControl) {
    PlSystemTime t{};
    EXPECT_NE(qvsGetExactSystemTime(&t), 0);
    EXPECT_GE(t.wYear, 1970);
    EXPECT_EQ(qvsGetExactSystemTime(nullptr), 0);
    qvsRefSetExactTime(0, nullptr);
    EXPECT_EQ(qvsGetExactSystemTime(&t), 0);
    const PlSystemTime fixed{2024, 3, 5, 15, 12, 45, 10, 123};
    qvsRefSetExactTime(1, &fixed);
    ASSERT_NE(qvsGetExactSystemTime(&t), 0);
    // Comparing the bytes covers the day of the week too, 5 for Friday, which mk_uxtime would not
    // look at.
    EXPECT_EQ(std::memcmp(&t, &fixed, sizeof t), 0);
}

} // namespace
