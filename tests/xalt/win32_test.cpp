// The KORVEN-IP-T device on the real Windows calls: a faulting host value entry on a worker pass, and the
// system clock corrected through SetSystemTime (under Wine a step below 500 ms succeeds without moving the
// clock, a larger one is refused with 1314; elsewhere those tests are skipped).
#ifdef _WIN32
#include "xalt_fixture.h"

#include "host/abi.h"
#include "host/qvs.h"

#include <cstring>
#include <windows.h>

namespace xt {
namespace {

std::atomic<int> putCalls{0};
__attribute__((noipa)) int HOST_DFT_CC faultingPutValue(const ValueRecord*, const ValueTime*, uint16_t,
                                                        RqbSubscriber*) {
    putCalls.fetch_add(1);
    volatile uintptr_t address = 0x34;
    return *reinterpret_cast<volatile int*>(address);
}

unsigned __stdcall runPass(void* dev) {
    xaltPass(static_cast<XaltDevice*>(dev));
    return 7;
}

TEST_F(XaltTest, WorkerPassWithAFaultingValueEntryEndsThatPassOnly) {
    analog("0", "0", "1:1:1"); // never receives a value: published as not valid on every pass
    attach();
    void* original;
    std::memcpy(&original, static_cast<uint8_t*>(host.table()) + hostDftEntryPos(HOST_DFT_PUT_VALUE),
                sizeof original);
    host.setEntry(HOST_DFT_PUT_VALUE, reinterpret_cast<void*>(&faultingPutValue));
    for (int pass = 0; pass < 2; ++pass) {
        PlHandle thread = plCreateThread(0, runPass, device(), 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(plWait(thread, 10000), PL_WAIT_OBJECT_0);
        plCloseHandle(thread);
    }
    EXPECT_EQ(putCalls.load(), 2);
    const std::string report = "RQ-BUS: EXCEPTION FILTER - xaltThread(): Exception C0000005 at ";
    const std::string errors = host.errors();
    ASSERT_EQ(errors.rfind(report, 0), 0u) << errors;
    EXPECT_NE(errors.find(" Read failure of address 00000034 \n", report.size()), std::string::npos);
    host.setEntry(HOST_DFT_PUT_VALUE, original);
    host.clearRecords();
    xaltPass(device());
    EXPECT_EQ(host.values().size(), 1u);
    EXPECT_TRUE(host.errors().empty());
}

// Wine ignores or refuses these steps; a real Windows machine with the right would move its clock.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class XaltRealClock : public XaltTest {
  protected:
    void SetUp() override {
        if (!underWine())
            GTEST_SKIP() << "calls the real SetSystemTime: run only under Wine, which never moves the clock";
        XaltTest::SetUp();
        node.prop("xaltCorrTime", "+");
    }
    // A time packet offsetMs ahead of the real clock, its millisecond count raised by extraMs.
    void packet(int64_t offsetMs, uint16_t extraMs = 0) {
        uint16_t ms = 0;
        const uint32_t seconds = uxgmtime_ms(&ms);
        const int64_t at = int64_t(seconds) * 1000 + ms + offsetMs;
        port->recv(timeMsg(uint32_t(at / 1000), uint16_t(at % 1000 + extraMs)));
    }
    std::string said() { return reported(0) + reported(1) + reported(2); }
};

TEST_F(XaltRealClock, SmallStepSucceeds) {
    attach();
    packet(100);
    packet(100);
    EXPECT_NE(said().find("SYSTIME: Time correction made ("), std::string::npos) << said();
    EXPECT_EQ(said().find("failed"), std::string::npos) << said();
}

TEST_F(XaltRealClock, LargeStepIsRefusedBySetSystemTime) {
    attach();
    packet(5000);
    packet(5000);
    EXPECT_NE(said().find("RQ-BUS: iecSetSystemTime(): SetSystemTime() failed (1314)!\n"), std::string::npos)
        << said();
    EXPECT_NE(said().find("SYSTIME: Cannot correct time!"), std::string::npos);
}

// A count of 1000 ms or more reaches SetSystemTime reduced: the small step succeeds.
TEST_F(XaltRealClock, MillisecondsOfAThousandOrMoreAreSetReduced) {
    attach();
    packet(100, 1000);
    packet(100, 1000);
    EXPECT_NE(said().find("SYSTIME: Time correction made ("), std::string::npos) << said();
    EXPECT_EQ(said().find("failed (87)"), std::string::npos) << said();
}

} // namespace
} // namespace xt
#endif
