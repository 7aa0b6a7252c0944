// The emulated machine's token, memory, COM ports, files and injected failures.
#include "platform/posix/emu.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The emulator's settings outlive a single test, so it is reset on both sides: a refused
// privilege, an allocation limit or a removed COM port set by one test must not reach the next.
class EmuMachine : public testing::Test {
  protected:
    void SetUp() override { emuReset(); }
    void TearDown() override { emuReset(); }
};

// The first two checks rely on what a reset leaves: an administrator whose privilege requests are
// granted.
TEST_F(EmuMachine, AdministratorAndPrivilege) {
    EXPECT_EQ(plIsAdministrator(), 1);
    EXPECT_EQ(plEnablePrivilege("SeSystemtimePrivilege"), 1);
    emuSetAdministrator(0);
    EXPECT_EQ(plIsAdministrator(), 0);
    emuSetPrivilegeGrantable(0);
    // Cleared first, so that the code read afterwards can only come from the refused request.
    plSetLastError(0);
    EXPECT_EQ(plEnablePrivilege("SeSystemtimePrivilege"), 0);
    EXPECT_EQ(plGetLastError(), PL_ERROR_PRIVILEGE_NOT_HELD);
    // The administrator switch is still off here, yet the privilege is granted again: the two
    // switches work independently.
    emuSetPrivilegeGrantable(1);
    EXPECT_EQ(plEnablePrivilege("SeSystemtimePrivilege"), 1);
    // An unknown name and a null one are refused even while granting is switched on.
    EXPECT_EQ(plEnablePrivilege("SeNoSuchPrivilege"), 0);
    EXPECT_EQ(plEnablePrivilege(nullptr), 0);
}

TEST_F(EmuMachine, AllocationFailsAfterItsAllowanceAndCountsLiveBlocks) {
    // Counts are compared with this starting value, so blocks already live before the test do not
    // matter.
    const long before = emuLiveAllocations();
    void* a = plAlloc(16);
    // A request for zero bytes still gives a real block: it is not null, it counts as live and it
    // has to be freed.
    void* b = plAlloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(emuLiveAllocations(), before + 2);

    // An allowance of 1 lets one allocation through and then fails each one after it until the
    // allowance is set again. Here c uses it up and the next two requests return null; they add
    // nothing to the count, which stands at a, b and c.
    emuFailAllocAfter(1);
    void* c = plAlloc(8);
    EXPECT_NE(c, nullptr);
    plSetLastError(0);
    EXPECT_EQ(plAlloc(8), nullptr);
    EXPECT_EQ(plGetLastError(), PL_ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(plAlloc(8), nullptr);
    EXPECT_EQ(emuLiveAllocations(), before + 3);

    // An allowance of 0 fails the very next request, while -1 lifts the limit altogether.
    emuFailAllocAfter(0);
    EXPECT_EQ(plAlloc(8), nullptr);
    emuFailAllocAfter(-1);
    void* d = plAlloc(8);
    EXPECT_NE(d, nullptr);
    for (void* p : {a, b, c, d})
        plFree(p, p == b ? 0 : 8);
    EXPECT_EQ(emuLiveAllocations(), before);
}

// Packed blocks of each size: more than a chunk holds (682 of a value page), each zero-filled and apart
// from every other, again zero-filled when taken anew after their release; counted and failed as plAlloc's.
// 70000 bytes is past the packed sizes: a plain block behind the same calls.
TEST_F(EmuMachine, PackedBlocksAreZeroFilledApartAndCounted) {
    const long before = emuLiveAllocations();
    for (const size_t size : {size_t(3072), size_t(1), size_t(100), size_t(70000)}) {
        SCOPED_TRACE("size " + std::to_string(size));
        // 700 blocks go past one chunk of the smallest size; the plain 70000-byte blocks need no
        // such number, so four do.
        const size_t count = size == 70000 ? 4 : 700;
        std::vector<uint8_t*> blocks(count);
        auto zeroed = [&](const uint8_t* b) {
            return std::all_of(b, b + size, [](uint8_t x) { return x == 0; });
        };
        for (size_t i = 0; i < count; ++i) {
            blocks[i] = static_cast<uint8_t*>(plAllocPacked(size));
            ASSERT_NE(blocks[i], nullptr);
            ASSERT_TRUE(zeroed(blocks[i])) << i;
            // The fill value runs from 1 to 255 and is never 0, so a used block cannot pass for a
            // zero-filled one. Neighbours always differ: block 254 holds 255 and block 255 holds
            // 1.
            memset(blocks[i], (int)(i % 255 + 1), size);
        }
        EXPECT_EQ(emuLiveAllocations(), before + (long)count);
        // Checked only once all the blocks are filled: if two overlapped, the later fill would
        // have changed the earlier block's bytes.
        for (size_t i = 0; i < count; ++i)
            ASSERT_TRUE(std::all_of(blocks[i], blocks[i] + size, [&](uint8_t x) { return x == i % 255 + 1; }))
                << i;
        // Every second block is exchanged while its neighbours stay live. The old pattern must be
        // gone from the block handed out, whether or not it is the same memory.
        for (size_t i = 0; i < count; i += 2) {
            plFreePacked(blocks[i], size);
            blocks[i] = static_cast<uint8_t*>(plAllocPacked(size));
            ASSERT_NE(blocks[i], nullptr);
            ASSERT_TRUE(zeroed(blocks[i])) << i;
        }
        emuFailAllocAfter(1);
        void* last = plAllocPacked(size);
        EXPECT_NE(last, nullptr);
        plSetLastError(0);
        EXPECT_EQ(plAllocPacked(size), nullptr);
        EXPECT_EQ(plGetLastError(), PL_ERROR_NOT_ENOUGH_MEMORY);
        // The limit has to be lifted here, or the next size in the loop could not allocate its
        // blocks.
        emuFailAllocAfter(-1);
        plFreePacked(last, size);
        for (uint8_t* b : blocks)
            plFreePacked(b, size);
        // Releasing null must leave the live count as it is, which the check below confirms.
        plFreePacked(nullptr, size);
        EXPECT_EQ(emuLiveAllocations(), before);
    }
}

TEST_F(EmuMachine, ComPortLogsRtsChanges) {
    PlHandle port = plOpenSerial("\\\\.\\COM3");
    ASSERT_NE(port, PL_INVALID_HANDLE);
    // A refused open gives PL_INVALID_HANDLE, not null, so the two values are checked apart.
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(emuComPortOpen(3), 1);
    // Each successful change adds one character to the port's log, '+' for on and '-' for off, so
    // 1, 0, 1 reads "+-+".
    EXPECT_EQ(plSetRts(port, 1), 1);
    EXPECT_EQ(plSetRts(port, 0), 1);
    EXPECT_EQ(plSetRts(port, 1), 1);
    EXPECT_STREQ(emuRtsLog(3), "+-+");
    EXPECT_STREQ(emuRtsLog(4), "");
    EXPECT_EQ(plSetRts(nullptr, 1), 0);
    EXPECT_EQ(plSetRts(PL_INVALID_HANDLE, 0), 0);
    // Calls on a null or invalid handle return 0 and leave the log untouched.
    EXPECT_STREQ(emuRtsLog(3), "+-+");
    EXPECT_EQ(plCloseHandle(port), 1);
    EXPECT_EQ(emuComPortOpen(3), 0);
    emuReset();
    EXPECT_STREQ(emuRtsLog(3), "");
}

TEST_F(EmuMachine, ComPortPathsAndMissingPorts) {
    // COM5 is taken away and COM20 added; without such changes COM16 opens and COM17 does not.
    emuSetComPortPresent(5, 0);
    emuSetComPortPresent(20, 1);
    // Only the exact device prefix followed by a plain number of a present port opens. Refused are
    // a missing or different prefix, no digits, zero, a leading zero, a trailing letter, a sign,
    // absent ports and a number too large for 32 bits.
    const char* refused[] = {"COM3",
                             "\\\\.\\COM",
                             "\\\\.\\COM0",
                             "\\\\.\\COM03",
                             "\\\\.\\COM3x",
                             "\\\\.\\COM-3",
                             "\\\\.\\COM17",
                             "\\\\.\\COM5",
                             "\\\\.\\COM99999999999",
                             "\\\\?\\COM3",
                             "",
                             nullptr};
    for (const char* path : refused) {
        plSetLastError(0);
        EXPECT_EQ(plOpenSerial(path), PL_INVALID_HANDLE) << (path ? path : "(null)");
        EXPECT_EQ(plGetLastError(), PL_ERROR_FILE_NOT_FOUND);
    }
    for (const char* path : {"\\\\.\\COM1", "\\\\.\\COM16", "\\\\.\\COM20"}) {
        PlHandle port = plOpenSerial(path);
        EXPECT_NE(port, PL_INVALID_HANDLE) << path;
        plCloseHandle(port);
    }
    // The reset undoes both presence changes: COM5 opens again and COM20 is gone.
    emuReset();
    PlHandle port = plOpenSerial("\\\\.\\COM5");
    EXPECT_NE(port, PL_INVALID_HANDLE);
    plCloseHandle(port);
    EXPECT_EQ(plOpenSerial("\\\\.\\COM20"), PL_INVALID_HANDLE);
}

TEST_F(EmuMachine, MemoryFileCollectsWrites) {
    PlHandle file = emuCreateMemoryFile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(plWriteFile(file, "abc", 3), 1);
    EXPECT_EQ(plWriteFile(file, "de", 2), 1);
    // A null buffer is accepted with length 0 and adds nothing, so the total stays 3 + 2 = 5
    // bytes.
    EXPECT_EQ(plWriteFile(file, nullptr, 0), 1);
    const uint8_t* data = nullptr;
    ASSERT_EQ(emuMemoryFileData(file, &data), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 5), "abcde");
    emuMemoryFileClear(file);
    EXPECT_EQ(emuMemoryFileData(file, &data), 0u);

    // Each kind of handle is refused by the other kind's call: an event cannot be written to, and
    // a memory file cannot be waited on.
    PlHandle event = plCreateEvent(1, 0);
    plSetLastError(0);
    EXPECT_EQ(plWriteFile(event, "x", 1), 0);
    EXPECT_EQ(plGetLastError(), PL_ERROR_INVALID_HANDLE);
    EXPECT_EQ(plWait(file, 0), PL_WAIT_FAILED);
    plCloseHandle(event);
    plCloseHandle(file);
}

TEST_F(EmuMachine, EventCreationFails) {
    // The number counts creations, whatever kind of event is asked for: two fail, and the third
    // works without a reset.
    emuFailNextEvents(2);
    plSetLastError(0);
    EXPECT_EQ(plCreateEvent(1, 0), nullptr);
    EXPECT_EQ(plGetLastError(), PL_ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(plCreateEvent(0, 0), nullptr);
    PlHandle e = plCreateEvent(1, 0);
    EXPECT_NE(e, nullptr);
    plCloseHandle(e);
}

// Waits told to end take their results in the order told, a forged signal among them, without waiting out
// their time; a signalled event goes first.
TEST_F(EmuMachine, EndedWaitsTakeTheirResultsInOrder) {
    PlHandle e = plCreateEvent(0, 0); // auto-reset: a wait takes the signal
    ASSERT_EQ(emuEndWait(e, PL_WAIT_TIMEOUT), 1);
    ASSERT_EQ(emuEndWait(e, PL_WAIT_OBJECT_0), 1);
    ASSERT_EQ(emuEndWait(e, PL_WAIT_FAILED), 1);
    ASSERT_EQ(emuEndWait(e, PL_WAIT_TIMEOUT), 1);
    // An infinite wait could not time out by itself, so this result must come from the queue.
    EXPECT_EQ(plWait(e, PL_INFINITE), PL_WAIT_TIMEOUT);
    EXPECT_EQ(plWait(e, PL_INFINITE), PL_WAIT_OBJECT_0);
    plSetLastError(0);
    EXPECT_EQ(plWait(e, PL_INFINITE), PL_WAIT_FAILED);
    EXPECT_EQ(plGetLastError(), PL_ERROR_INVALID_HANDLE);
    // The real signal is taken before the one result still queued. As the event is auto-reset,
    // that wait uses the signal up and the following wait gets the queued timeout.
    plSetEvent(e);
    EXPECT_EQ(plWait(e, PL_INFINITE), PL_WAIT_OBJECT_0);
    EXPECT_EQ(plWait(e, PL_INFINITE), PL_WAIT_TIMEOUT) << "the last one told";
    // The queue is empty now, so this wait has a zero timeout; an infinite one would never return.
    EXPECT_EQ(plWait(e, 0), PL_WAIT_TIMEOUT) << "none left";
    EXPECT_EQ(emuEndWait(nullptr, PL_WAIT_TIMEOUT), 0);
    plCloseHandle(e);
}

unsigned quick(void*) {
    return 0;
}

TEST_F(EmuMachine, ThreadWaitsTimeOutWhenTold) {
    PlHandle t = plCreateThread(0, quick, nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // The thread has really ended before a failure is injected, so the later timeout cannot be a
    // true one.
    ASSERT_EQ(plWait(t, 5000), PL_WAIT_OBJECT_0);
    PlHandle e = plCreateEvent(1, 1);
    emuFailNextThreadWaits(1);
    // The event's wait does not use up the injected failure. The first wait on the thread takes
    // it, and the second sees the ended thread again.
    EXPECT_EQ(plWait(e, 0), PL_WAIT_OBJECT_0); // events are not affected
    EXPECT_EQ(plWait(t, PL_INFINITE), PL_WAIT_TIMEOUT);
    EXPECT_EQ(plWait(t, PL_INFINITE), PL_WAIT_OBJECT_0);
    plCloseHandle(e);
    plCloseHandle(t);
}

// Shared by a test and its thread while living on the test's stack: release must be set before the
// thread starts, and the test may not return while the routine can still touch it.
struct Blocked {
    PlHandle release;
    std::atomic<int> finished{0};
};

unsigned blockUntilReleased(void* p) {
    auto* b = static_cast<Blocked*>(p);
    plWait(b->release, PL_INFINITE);
    // Counted only after the wait returns, so 0 means that the routine has not got past its wait.
    ++b->finished;
    return 1;
}

// Told to stop, then terminated at once: once terminate returns, the routine no longer runs, so the
// caller may free what it used.
TEST_F(EmuMachine, TerminateLetsAStoppingRoutineEndFirst) {
    Blocked b;
    b.release = plCreateEvent(1, 0);
    PlHandle t = plCreateThread(0, blockUntilReleased, &b, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(plWait(t, 20), PL_WAIT_TIMEOUT);
    plSetEvent(b.release);
    EXPECT_EQ(plTerminateThread(t, 9), 1);
    // Read straight after terminate with no wait between: the released routine must already have
    // run to its count.
    EXPECT_EQ(b.finished.load(), 1);
    EXPECT_EQ(plWait(t, 0), PL_WAIT_OBJECT_0);
    // Terminating a thread that has already ended succeeds as well.
    EXPECT_EQ(plTerminateThread(t, 9), 1);
    plCloseHandle(t);
    plCloseHandle(b.release);
}

TEST_F(EmuMachine, TerminatedStuckThreadCountsAsEnded) {
    Blocked b;
    b.release = plCreateEvent(1, 0);
    PlHandle t = plCreateThread(0, blockUntilReleased, &b, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(plWait(t, 20), PL_WAIT_TIMEOUT);
    // The release event is not set, so the routine cannot end by itself. Terminate still succeeds
    // and the handle counts as ended, although finished stays 0.
    EXPECT_EQ(plTerminateThread(t, 9), 1); // after its grace
    EXPECT_EQ(plWait(t, 0), PL_WAIT_OBJECT_0);
    EXPECT_EQ(b.finished.load(), 0);
    // The handle may go while the routine still runs; it ends on its own once released.
    EXPECT_EQ(plCloseHandle(t), 1);
    plSetEvent(b.release);
    // The count is the routine's last use of b, so the test waits for it before closing the event
    // and leaving the stack frame. The loop is bounded, so a lost routine fails the check below
    // instead of hanging.
    for (int i = 0; i < 5000 && !b.finished; ++i) {
        // Nobody sets this event, so waiting on it serves as a short sleep.
        PlHandle pause = plCreateEvent(1, 0);
        plWait(pause, 1);
        plCloseHandle(pause);
    }
    EXPECT_EQ(b.finished.load(), 1);
    plCloseHandle(b.release);
}

} // namespace
