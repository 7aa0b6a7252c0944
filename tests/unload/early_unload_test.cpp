// The host unloads the library while its ports are still attached: each worker holds the module, so it
// stays mapped and every worker's next pass runs in mapped code. The RQ-BUS worker's pass (20 ms) is seen
// to run after the unload. The KORVEN-IP-T worker's pass comes every 30 s of real time, which the test
// does not wait for (RQB_UNLOAD_WAIT_MS waits so long before the end, for a run by hand past that pass).
#include "unload_host.h"

#include "common/host_view.h"

#include <cstdio>
#include <cstdlib>

namespace {

TEST(EarlyUnload, WorkersKeepTheModuleMappedAndRunOn) {
    th::Host& host = th::Host::get();
    HMODULE module = unload::loadDriver();
    ASSERT_NE(module, nullptr);
    host.reset();
    ASSERT_EQ(host.start(), 0);
    unload::LeftPorts left;
    unload::attachAndLeave(left);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(FreeLibrary(module));
    // Held by the two workers: without their references the module is gone here, and the RQ-BUS worker
    // faults ("page fault on execute access") at its next pass.
    EXPECT_TRUE(unload::mapped());
    // The RQ-BUS worker goes on: an operator command is sent by its next pass.
    EXPECT_TRUE(th::command(left.mainSub, 1024, 3, 7, 100, 1, 77));
    EXPECT_TRUE(tc::eventually([&] { return !left.bus->frames().empty(); }));
    EXPECT_TRUE(unload::mapped());
    if (const char* wait = std::getenv("RQB_UNLOAD_WAIT_MS")) {
        Sleep(static_cast<DWORD>(std::atoi(wait)));
        EXPECT_TRUE(unload::mapped());
        std::printf("unload: the process lives %s ms after the unload\n", wait);
    }
    std::printf("early unload: still mapped after the unload, %zu frame(s) sent by the RQ-BUS worker since\n",
                left.bus->frames().size());
    // The ports' workers still run in the library: the process ends with no static destructor under them.
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), ::testing::Test::HasFailure() ? 1 : 0);
}

} // namespace
