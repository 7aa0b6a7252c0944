// The host unloads the library while its ports are still attached: each worker holds the module, so it
// stays mapped and every worker's next pass runs in mapped code. The RQ-BUS worker's pass (20 ms) is seen
// to run after the unload. The KORVEN-IP-T worker's pass comes every 30 s of real time, which no test
// waits for: the test shows that worker alone keeps the module mapped (RQB_UNLOAD_WAIT_MS waits so long
// before the end, for a run by hand past that pass).
#include "unload_host.h"

#include "common/host_view.h"
#include "host/channel/channel.h"
#include "rqbus/rqb.h"

#include <cstdio>
#include <cstdlib>

namespace {

TEST(EarlyUnload, WorkersKeepTheModuleMappedAndRunOn) {
    th::Host& host = th::Host::get();
    HMODULE module = unload::loadDriver();
    ASSERT_NE(module, nullptr);
    host.reset();
    ASSERT_EQ(host.start(), 0);
    // Left attached on purpose: the host lets the library go with them (and the port records leak).
    th::Node korvenNode("TMO_XALT");
    unload::korvenTree(korvenNode);
    th::Node busNode("TMO_QRBUS");
    unload::busTree(busNode);
    auto* korven = new th::Port(0x10, 1, 1);
    auto* bus = new th::Port(0x10, 1, 2);
    ASSERT_EQ(korven->attach(korvenNode), 0);
    ASSERT_EQ(bus->attach(busNode), 0);
    ASSERT_EQ(bus->start(), 0);
    auto* busBase = static_cast<PortBase*>(bus->target()->slot);
    ASSERT_NE(busBase, nullptr);
    RqbSubscriber* mainSub = &static_cast<RqbDevice*>(busBase->rqbDev)->mainSub;

    ASSERT_TRUE(FreeLibrary(module));
    // Held by the two workers: without their references the module is gone here, and the RQ-BUS worker
    // faults ("page fault on execute access") at its next pass.
    EXPECT_TRUE(unload::mapped());
    // The RQ-BUS worker goes on: an operator command is sent by its next pass.
    EXPECT_TRUE(th::command(mainSub, 1024, 3, 7, 100, 1, 77));
    EXPECT_TRUE(tc::eventually([&] { return !bus->frames().empty(); }));
    EXPECT_TRUE(unload::mapped());
    if (const char* wait = std::getenv("RQB_UNLOAD_WAIT_MS")) {
        Sleep(static_cast<DWORD>(std::atoi(wait)));
        EXPECT_TRUE(unload::mapped());
        std::printf("unload: the process lives %s ms after the unload\n", wait);
    }
    std::printf("early unload: still mapped after the unload, %zu frame(s) sent by the RQ-BUS worker since\n",
                bus->frames().size());
    // The ports' workers still run in the library: the process ends with no static destructor under them.
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), ::testing::Test::HasFailure() ? 1 : 0);
}

} // namespace
