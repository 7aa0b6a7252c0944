// Port commands reach the driver as the host issues them: checked against a stand-in driver.
#include "testhost/testhost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One command as the fake driver got it. The request is filled for command 5 alone, as a copy of
// its 16 numbers, so a test can check it after the call has returned.
struct Call {
    int command;
    void* port;
    intptr_t arg;
    std::vector<int32_t> request;
};
std::vector<Call> calls;
std::vector<PortTarget*> received;

int HOST_EXPORT_CC fakeInit(int command, void* port, intptr_t arg) {
    Call call{command, port, arg, {}};
    if (command == 5)
        call.request.assign(reinterpret_cast<const int32_t*>(arg),
                            reinterpret_cast<const int32_t*>(arg) + 16);
    // For this command arg is a file handle, not a pointer. The 16 bytes are two rows of 8, so the
    // string's closing zero is not written.
    if (command == 4) plWriteFile(reinterpret_cast<PlHandle>(arg), "*ROW 1\r\n*ROW 2\r\n", 16);
    calls.push_back(call);
    // Distinct results show that the driver's own answer is passed back: attach issues 2 and gets
    // 42, start issues 9 and gets 49.
    return command == 3 ? 0 : 40 + command;
}

int HOST_EXPORT_CC fakeRecv(PortTarget* target, const uint8_t*, uint32_t length) {
    received.push_back(target);
    return static_cast<int>(length);
}

class FakeDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = th::driver();
        th::setDriver({&fakeInit, &fakeRecv});
        calls.clear();
        received.clear();
    }
    // Ports local to a test body are destroyed before this runs, so a command from their
    // destructors still reaches the fake.
    void TearDown() override { th::setDriver(saved); }
    th::Driver saved;
};

TEST_F(FakeDriverTest, CommandsCarryTheirArguments) {
    th::Port port(3, 1, 2);
    th::Node node("PORT");
    EXPECT_EQ(port.attach(node), 42);
    EXPECT_EQ(port.start(), 49);
    EXPECT_EQ(port.fill({3, 1, 2, 7}), 45);
    EXPECT_EQ(port.recv(th::hex("01 02 03")), 3);
    // Three, not four: recv goes to fakeRecv and leaves no Call.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].port, port.record());
    EXPECT_EQ(calls[0].arg, reinterpret_cast<intptr_t>(node.raw()));
    EXPECT_EQ(calls[1].command, 9);
    EXPECT_EQ(calls[2].request,
              (std::vector<int32_t>{3, 1, 2, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], port.target());
}

TEST_F(FakeDriverTest, DescribeTextReadsWhatWasWritten) {
    th::Port port(3, 1, 2);
    EXPECT_EQ(port.describeText(), "*ROW 1\r\n*ROW 2\r\n");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, 4);
}

TEST_F(FakeDriverTest, PortStillHoldingASlotIsFreedOnDestruction) {
    {
        th::Port port(3, 1, 2);
        // A non-null value is enough, since the fake never looks into the slot.
        port.target()->slot = &calls; // as if the driver had attached it
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, 3);
}

} // namespace
