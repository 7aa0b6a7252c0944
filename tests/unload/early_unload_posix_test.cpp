// librqbdrv.so unloaded (dlclose) while its ports are still attached: each worker holds the library, so
// it stays mapped and the RQ-BUS worker's next pass runs in mapped code; the KORVEN-IP-T worker's hold
// alone keeps it as well. (rqbdrv.dll under Wine: early_unload_test.cpp.)
#include "common/host_view.h"
#include "host/channel/channel.h"
#include "rqbus/rqb.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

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
    th::Node korvenNode("TMO_XALT");
    korvenNode.child("xaltAnalog")
        .prop("xaltAnalogBlk", "0")
        .prop("xaltAnalogIdx", "0")
        .prop("xaltAnalogTma", "1:2:9");
    th::Node busNode("TMO_QRBUS");
    busNode.prop("qrbBaseTma", "3:7").prop("qrbPassw", "key");
    busNode.child("TMO_QRB_CTRLS").child("TMO_QRB_CTRL").prop("qrbCtlNum", "12").prop("qrbCtlTma", "3:7:100");
    // Left attached on purpose, and their records leak: the host lets the library go with them.
    auto* korven = new th::Port(0x10, 1, 1);
    auto* bus = new th::Port(0x10, 1, 2);
    ASSERT_EQ(korven->attach(korvenNode), 0);
    ASSERT_EQ(bus->attach(busNode), 0);
    ASSERT_EQ(bus->start(), 0);
    auto* busBase = static_cast<PortBase*>(bus->target()->slot);
    ASSERT_NE(busBase, nullptr);
    RqbSubscriber* mainSub = &static_cast<RqbDevice*>(busBase->rqbDev)->mainSub;

    ASSERT_EQ(dlclose(library), 0);
    // Without the workers' holds the library is unmapped here and the RQ-BUS worker faults at its next pass.
    EXPECT_TRUE(mapped());
    EXPECT_TRUE(th::command(mainSub, 1024, 3, 7, 100, 1, 77));
    EXPECT_TRUE(tc::eventually([&] { return !bus->frames().empty(); }));
    EXPECT_TRUE(mapped());
    std::printf("early unload: still mapped after dlclose, %zu frame(s) sent by the RQ-BUS worker since\n",
                bus->frames().size());
    // The workers still run in the library: the process ends with no static destructor under them.
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

} // namespace
