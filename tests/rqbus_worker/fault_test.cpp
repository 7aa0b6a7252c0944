// Faults inside the guarded sections: reported by guard name, the lock released, only that operation
// ended.
#include "common/faulting.h"
#include "common/stop_wait.h"
#include "worker_fixture.h"

#include <future>

namespace {

constexpr uintptr_t kBadAddress = 0x1000; // unmapped, and aligned for any record

FAULTING uint8_t HOST_DFT_CC faultingEnum(uint16_t, uint32_t, uint16_t*, uint16_t, uint16_t, uint16_t) {
    volatile uintptr_t opaque = kBadAddress;
    return *reinterpret_cast<volatile uint8_t*>(opaque);
}

class WorkerFaultTest : public rw::WorkerTest {};

TEST_F(WorkerFaultTest, FaultInAPassEndsThatPassOnly) {
    control("10", "5:6:17");
    host.setEntry(HOST_DFT_ENUM_OBJECTS, reinterpret_cast<void*>(&faultingEnum));
    port->setLinkState(1);
    attach();
    ASSERT_TRUE(rw::eventually([&] { return host.errors().find("rqbThread") != std::string::npos; }));
    EXPECT_NE(host.errors().find("EXCEPTION FILTER - rqbThread(): Exception C0000005"), std::string::npos);
    EXPECT_TRUE(host.subscriptions().empty());
    // The worker goes on: the next link check comes (2000 ms of the tick later) and tries the renewal again,
    // whose fault, within the minute, is counted rather than reported.
    const int queries = port->linkQueries();
#ifndef _WIN32
    emuAdvanceTick(2001);
#endif
    ASSERT_TRUE(rw::eventually([&] { return port->linkQueries() > queries; }, 10000));
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(port->free(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, tc::kFreeWithoutStopWait);
    EXPECT_EQ(host.errors().find("timeout"), std::string::npos);
    const std::string errors = host.errors();
    size_t reports = 0;
    for (size_t at = errors.find("rqbThread"); at != std::string::npos; at = errors.find("rqbThread", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << errors;
}

// Instrumented driver code touching an unmapped address: only the address sanitizer's build lets the
// guard take such a fault; the thread sanitizer's runtime would trip over the address first.
#if !defined(__SANITIZE_THREAD__)

struct SectionCase {
    const char* guard;
    void (*run)(RqbTelecontrol* dev, RqbControl* bad);
};

const SectionCase kSections[] = {
    {"rqbActivateTelecontrol",
     [](RqbTelecontrol* dev, RqbControl* bad) { rqbActivateTelecontrol(dev, bad, true, 1); }},
    {"rqbControlError", [](RqbTelecontrol* dev, RqbControl* bad) { rqbControlError(dev, bad, 0xFFFE); }},
    {"rqbTcProc[1]",
     [](RqbTelecontrol* dev, RqbControl* bad) {
         uint32_t start = plTickCount() - 30000;
         plAtomicExchange32(&dev->tcStartTick, start ? start : 1);
         dev->controls = bad;
         rqbTcProc(dev);
     }},
    {"rqbTcProc[2]",
     [](RqbTelecontrol* dev, RqbControl* bad) {
         dev->controls = bad;
         rqbTcProc(dev);
     }},
};

class SectionFaultTest : public ::testing::TestWithParam<SectionCase> {
  protected:
    th::Host& host = th::Host::get();
    RqbTelecontrol* dev = nullptr;

    void SetUp() override {
        host.reset();
        ASSERT_EQ(host.start(), 0);
        dev = static_cast<RqbTelecontrol*>(plAlloc(sizeof(RqbTelecontrol)));
        ASSERT_NE(dev, nullptr);
        dev->tag = RQB_TAG_TELECONTROL;
        plLockInit(&dev->controlLock);
    }
    void TearDown() override {
        plLockDelete(&dev->controlLock);
        plFree(dev, sizeof(RqbTelecontrol));
    }
};

TEST_P(SectionFaultTest, ReportedByNameAndLockReleased) {
    const SectionCase& c = GetParam();
    c.run(dev, reinterpret_cast<RqbControl*>(kBadAddress));
    EXPECT_NE(host.errors().find(std::string("EXCEPTION FILTER - ") + c.guard + "(): Exception C0000005"),
              std::string::npos)
        << host.errors();
    // Another thread can take the lock (a critical section would let this thread in again regardless).
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    RqbTelecontrol* device = dev;
    std::thread other([device, taken] {
        plLockEnter(&device->controlLock);
        plLockLeave(&device->controlLock);
        taken->set_value();
    });
    const bool released = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(released);
    if (released)
        other.join();
    else
        other.detach();
}

INSTANTIATE_TEST_SUITE_P(Sections, SectionFaultTest, ::testing::ValuesIn(kSections), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.guard; *p; ++p)
        if (isalnum((unsigned char)*p)) name += *p;
    return name;
});

#endif

} // namespace
