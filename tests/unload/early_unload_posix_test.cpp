// librqbdrv.so unloaded (dlclose) while its ports are still attached: each worker holds the library, so
// it stays mapped and the RQ-BUS worker's next pass runs in mapped code. (rqbdrv.dll under Wine:
// early_unload_test.cpp.)
#include "common/host_view.h"
#include "left_ports.h"

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace {

bool mapped() {
    void* again = dlopen(RQB_DRIVER_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (again) dlclose(again);
    return again != nullptr;
}

TEST(EarlyUnload, WorkersKeepTheLibraryMappedAndRunOn) {
    void* library = dlopen(RQB_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    th::setDriver(th::Driver{reinterpret_cast<th::TMInitFn>(dlsym(library, "TMInit")),
                             reinterpret_cast<th::TMRecvFn>(dlsym(library, "TMRecv"))});
    th::Host& host = th::Host::get();
    host.reset();
    ASSERT_EQ(host.start(), 0);
    unload::LeftPorts left;
    unload::attachAndLeave(left);
    if (HasFatalFailure()) return;

    ASSERT_EQ(dlclose(library), 0);
    // Without the workers' holds the library is unmapped here and the RQ-BUS worker faults at its next pass.
    EXPECT_TRUE(mapped());
    EXPECT_TRUE(th::command(left.mainSub, 1024, 3, 7, 100, 1, 77));
    EXPECT_TRUE(tc::eventually([&] { return !left.bus->frames().empty(); }));
    EXPECT_TRUE(mapped());
    std::printf("early unload: still mapped after dlclose, %zu frame(s) sent by the RQ-BUS worker since\n",
                left.bus->frames().size());
    // The workers still run in the library: the process ends with no static destructor under them.
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

} // namespace
