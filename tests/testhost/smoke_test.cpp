// The test host drives the driver linked into the test: the table is accepted, an unknown command is not.
#include "testhost/testhost.h"

#include <gtest/gtest.h>

namespace {

class SmokeTest : public ::testing::Test {
  protected:
    void SetUp() override { host.reset(); }
    th::Host& host = th::Host::get();
};

TEST_F(SmokeTest, LinkedDriverAcceptsTheFullTable) {
    ASSERT_NE(th::driver().init, nullptr);
    ASSERT_NE(th::driver().recv, nullptr);
    EXPECT_EQ(host.start(), 0);
    EXPECT_EQ(host.errors(), "");
}

TEST_F(SmokeTest, UnknownCommandIsRejected) {
    ASSERT_EQ(host.start(), 0);
    EXPECT_EQ(th::driver().init(77, nullptr, 0), 21000);
}

TEST_F(SmokeTest, TableWithoutEnumerationIsRejected) {
    host.setEntry(HOST_DFT_ENUM_OBJECTS, nullptr);
    EXPECT_EQ(host.start(), 21000);
    EXPECT_NE(host.errors().find("DFT entry (off = 112) not found!\n"), std::string::npos);
    EXPECT_EQ(host.reservedCalls(), 0);
}

} // namespace

namespace {

// Programs built on the test host run with its sanitizer options; the guards must still catch faults.
TEST(SmokeGuard, FaultInAGuardedOperationIsCaught) {
    PlFault fault{};
    const int ran = plGuarded(
        [] {
            volatile uintptr_t address = 0x34; // opaque to the optimiser
            (void)*reinterpret_cast<volatile int*>(address);
        },
        &fault);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(fault.code, PL_FAULT_ACCESS_VIOLATION);
    EXPECT_EQ(fault.address, 0x34u);
    EXPECT_EQ(fault.write, 0);
}

} // namespace
