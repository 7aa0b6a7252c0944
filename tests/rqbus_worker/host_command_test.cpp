// Operator commands as the host delivers them: which are taken up, and the receiver records' checks.
#include "worker_fixture.h"

#include "testhost/host_records.h"

#include <cstring>

namespace {

using rw::eventually;
using rw::WorkerTest;

// Attaches a device with an ordinary control 12 at 3:7:100 and an additional control 20 at
// 3:7:200, and takes the receiver records from the subscription, as the host would. Tests then
// send commands through a record and look at control state, start tick and frames.
class HostCommandTest : public WorkerTest {
  protected:
    void SetUp() override {
        WorkerTest::SetUp();
        node.prop("qrbBaseTma", "3:7");
        control("12", "3:7:100");
        control("20", "3:7:200", true);
        // Set before attaching, so that the worker's first link check already finds the link up
        // and subscribes.
        port->setLinkState(1);
        attach();
        // The host learns the receiver records from the controls' subscription.
        ASSERT_TRUE(eventually([&] { return host.subscriptions().size() == 1; }));
        const std::vector<SubscriptionEntry> e = host.subscriptions()[0].entries;
        ASSERT_EQ(e.size(), 2u);
        // Entries follow the order of configuration: control 12 first, then 20.
        mainRecord = static_cast<RqbSubscriber*>(e[0].subscriber);
        addRecord = static_cast<RqbSubscriber*>(e[1].subscriber);
    }
    bool command(uint16_t c, bool on, uint32_t ref) {
        // The return value tells of delivery, not acceptance: it is true for an address that no
        // control has.
        return th::command(mainRecord, 1024, 3, 7, c, on, ref);
    }

    RqbSubscriber* mainRecord = nullptr;
    RqbSubscriber* addRecord = nullptr;
};

TEST_F(HostCommandTest, ReceiverRecordsPassTheHostsChecks) {
    EXPECT_NE(mainRecord, addRecord);
    for (RqbSubscriber* record : {mainRecord, addRecord}) {
        ASSERT_NE(record, nullptr);
        // The check is made from the record's own address, so a record copied elsewhere no longer
        // passes.
        EXPECT_EQ(record->check, (uint32_t)(uintptr_t)record ^ HOST_SUBSCRIBER_CHECK_MASK);
        EXPECT_EQ(record->handler, &rqbHostCommand);
        EXPECT_EQ(record->handlerNot, ~(uintptr_t)record->handler);
        EXPECT_EQ(record->tag, HOST_TAG_SUBSCRIBER);
        EXPECT_EQ(record->device, dev);
    }
}

struct MessageCase {
    const char* name;
    uint16_t msgCode, a, b, c;
    bool armed;
};

// The fixture is a test class already, so the parameter comes in through the interface class and
// not through TestWithParam.
class HostMessageTest : public HostCommandTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(HostMessageTest, OnlyTelecontrolCodesWithAValidAddressArm) {
    const MessageCase& m = GetParam();
    ASSERT_TRUE(th::command(mainRecord, m.msgCode, m.a, m.b, m.c, 7, 0x51));
    // Acceptance happens on the host's thread: its effect is there when the call returns.
    if (m.armed) {
        // Not compared with Armed: the worker is running and may have sent the select by now.
        EXPECT_NE(stateOf(12), RqbControlState::Idle);
        // A start tick of 0 means that no command is under way.
        EXPECT_NE(startTick(), 0u);
        EXPECT_TRUE(waitFrames(1));
        EXPECT_EQ(rw::sentOf(frames()[0]).payload, (th::Bytes{0x0C, 0x00, 0x81})); // any non-zero value is ON
    } else {
        EXPECT_EQ(stateOf(12), RqbControlState::Idle);
        EXPECT_EQ(stateOf(20), RqbControlState::Idle);
        EXPECT_EQ(startTick(), 0u);
    }
}

// Codes 0x0400 (1024) and 0x8400 are taken, the neighbour 0x0401 is not. The first two address
// parts must fit in a byte, so 256 is refused, and 0:0:0 counts as no address.
const MessageCase kMessages[] = {
    {"Code1024", 1024, 3, 7, 100, true},    {"Code8400", 0x8400, 3, 7, 100, true},
    {"Code0401", 0x0401, 3, 7, 100, false}, {"Code0", 0, 3, 7, 100, false},
    {"PartA256", 1024, 256, 7, 100, false}, {"PartB256", 1024, 3, 256, 100, false},
    {"AddressZero", 1024, 0, 0, 0, false},  {"NoSuchControl", 1024, 3, 7, 101, false},
};
INSTANTIATE_TEST_SUITE_P(Messages, HostMessageTest, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostCommandTest, UnknownAddressStartsNoLockOut) {
    ASSERT_TRUE(command(101, true, 0x77));
    EXPECT_EQ(startTick(), 0u);
    // Accepted at once, because the unknown address before it left no start tick behind.
    ASSERT_TRUE(command(100, true, 0x78));
    EXPECT_NE(stateOf(12), RqbControlState::Idle);
}

// A record or device whose kind tag does not match is left alone.
TEST_F(HostCommandTest, WrongKindTagsAreIgnored) {
    auto* other = static_cast<RqbTelecontrol*>(plAlloc(sizeof(RqbTelecontrol)));
    auto* control = static_cast<RqbControl*>(plAlloc(sizeof(RqbControl)));
    ASSERT_TRUE(other && control);
    plLockInit(&other->controlLock);
    RqbLink link{}; // no port: nothing closing
    other->link = &link;
    control->number = 1;
    control->tma = rw::tma(3, 7, 100);
    other->controls = control;
    RqbSubscriber record;
    rqbInitSubscriber(&record, other);

    uint8_t message[HOST_MSG_SIZE];
    th::buildHostMessage(message, 1024, 3, 7, 100, 1, 9);

    rqbHostCommand(&record, message); // telecontrol tag 0
    EXPECT_EQ(control->state, RqbControlState::Idle);
    other->tag = RQB_TAG_TELECONTROL;
    record.tag = 0;
    rqbHostCommand(&record, message);
    EXPECT_EQ(control->state, RqbControlState::Idle);
    record.tag = HOST_TAG_SUBSCRIBER;
    rqbHostCommand(&record, message);
    EXPECT_EQ(control->state, RqbControlState::Armed);
    EXPECT_EQ(control->cmdRef, 9u);
    EXPECT_EQ(stateOf(12), RqbControlState::Idle);

    plFree(control, sizeof(RqbControl));
    plLockDelete(&other->controlLock);
    plFree(other, sizeof(RqbTelecontrol));
}

} // namespace
