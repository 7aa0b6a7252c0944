// Every allocation of the driver made to fail: the port record, both device records, the KORVEN-IP-T
// block tables, the RQ-BUS control records and value pages. Each failure gives its message and outcome,
// and nothing is left allocated once the port is freed.
#include "robust_fixture.h"

#include "platform/posix/emu.h"

namespace robust {
namespace {

class AllocTest : public PortTest {
  protected:
    void SetUp() override {
        PortTest::SetUp();
        emuSetTick(700000);
        live = emuLiveAllocations();
    }
    void TearDown() override {
        emuFailAllocAfter(-1);
        PortTest::TearDown();
        EXPECT_EQ(emuLiveAllocations(), live) << "driver allocations left after the free";
    }
    // Command 2 while only `succeed` more allocations succeed.
    int attachWith(th::Node& node, long succeed) {
        emuFailAllocAfter(succeed);
        const int result = port->attach(node);
        emuFailAllocAfter(-1);
        return result;
    }
    std::vector<std::string> portMessages(const th::Path& path) {
        std::vector<std::string> texts;
        for (const th::PortMessageRec& m : host.portMessages())
            if (m.addr == path && m.level == 0) texts.push_back(m.text);
        return texts;
    }
    long live = 0;
};

TEST_F(AllocTest, PortRecord) {
    EXPECT_EQ(attachWith(xaltNode, 0), 8);
    EXPECT_EQ(host.errors(), "RQ-BUS: TmInit(): No memory ((D0000002A:A3:P4))!\n");
    EXPECT_EQ(port->target()->slot, nullptr);
    // The next command 2 makes it.
    EXPECT_EQ(port->attach(xaltNode), 0);
    EXPECT_TRUE(hasKorven());
}

TEST_F(AllocTest, PortRecordInRussian) {
    qvsIF_LANG = 0;
    EXPECT_EQ(attachWith(rqbNode, 0), 8);
    qvsIF_LANG = 1;
    EXPECT_EQ(host.errors(), "RQ-BUS: TmInit(): Ошибка выделения памяти ((Д0000002A:А3:П4))!\n");
}

TEST_F(AllocTest, KorvenDeviceRecord) {
    EXPECT_EQ(attachWith(xaltNode, 1), 0); // the port record, then the device
    EXPECT_EQ(host.errors(), "RQ-BUS: Cannot allocate device (D0000002A:A3:P4)!\n");
    ASSERT_NE(port->target()->slot, nullptr);
    EXPECT_EQ(port->describeText(), "");
    // The port works on with its other device.
    EXPECT_EQ(port->attach(rqbNode), 0);
    EXPECT_TRUE(hasBus());
    EXPECT_FALSE(hasKorven());
}

TEST_F(AllocTest, KorvenBlockTablesAreSkippedSilently) {
    // The port record, the device, then one table per block in the order of the declarations (7, then 0).
    EXPECT_EQ(attachWith(xaltNode, 3), 0);
    EXPECT_EQ(host.errors(), "");
    ASSERT_TRUE(hasKorven());
    const std::string lines = port->describeText();
    EXPECT_NE(lines.find(",7;4,Analog block 7"), std::string::npos) << lines;
    EXPECT_EQ(lines.find(",0;4,Analog block 0"), std::string::npos) << lines;
    EXPECT_NE(lines.find(",65535;4,Statuses"), std::string::npos) << lines;
    // Analogs of the skipped block are traced, not stored.
    host.clearRecords();
    port->recv(xaltAnalogs(0, 0, {5}));
    EXPECT_TRUE(host.values().empty());
    port->recv(xaltAnalogs(7, 0, {5}));
    EXPECT_EQ(host.values().size(), 1u);
}

TEST_F(AllocTest, RqbDeviceRecord) {
    ASSERT_EQ(port->attach(xaltNode), 0);
    host.clearRecords();
    EXPECT_EQ(attachWith(rqbNode, 0), 0);
    EXPECT_EQ(host.errors(), "RQ-BUS: rqbAllocDev(): no memory for RQ_BUS.\n");
    EXPECT_FALSE(hasBus());
    EXPECT_TRUE(hasKorven());
}

struct ControlCase {
    long succeed; // after the port record exists: the device, then the controls 12, 13, 14
    std::vector<uint16_t> made;
};

class ControlRecords : public AllocTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlRecords, AreMissingAndCreationGoesOn) {
    const ControlCase& c = GetParam();
    ASSERT_EQ(port->attach(xaltNode), 0);
    host.clearRecords();
    EXPECT_EQ(attachWith(rqbNode, c.succeed), 0);
    ASSERT_TRUE(hasBus());
    EXPECT_EQ(controlNumbers(), c.made);
    // Reported against the controls' node, once per missing control.
    const std::vector<std::string> messages = portMessages(rqbPath({4}));
    EXPECT_EQ(messages.size(), 3 - c.made.size());
    for (const std::string& m : messages)
        EXPECT_EQ(m, "DERN RQ-BUS: rqbAllocCtl(): no memory!\n");
    // The device works: it starts, and its worker serves the controls it has.
    EXPECT_EQ(port->start(), 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, ControlRecords,
                         ::testing::Values(ControlCase{1, {}}, ControlCase{2, {12}}, ControlCase{3, {12, 13}},
                                           ControlCase{4, {12, 13, 14}}));

TEST_F(AllocTest, ValuePages) {
    attachBoth();
    host.clearRecords();
    host.configureObjects(HOST_CLASS_STATUS, kBaseA, kBaseB, {1, 300});
    // Marking at a link-up: the pages of 1 and 300 (pages 0 and 1) cannot be had, so nothing is marked.
    emuFailAllocAfter(0);
    rqbMarkConfigured(rqbData(), HOST_CLASS_STATUS);
    emuFailAllocAfter(-1);
    EXPECT_EQ(portMessages(rqbPath({})), std::vector<std::string>(2, "DERN RQ-BUS: rqbV(): no memory!\n"));
    RqbValue v{};
    EXPECT_FALSE(rqbReadValue(rqbData(), HOST_CLASS_STATUS, 1, &v));
    // A frame whose page cannot be had: its item is traced, neither stored nor published.
    host.clearRecords();
    emuFailAllocAfter(0);
    port->recv(rqbFrame(5, 0, 2, 3, statusItem(1, 0x01)));
    emuFailAllocAfter(-1);
    EXPECT_EQ(portMessages(rqbPath({})), std::vector<std::string>(1, "DERN RQ-BUS: rqbV(): no memory!\n"));
    EXPECT_TRUE(host.values().empty());
    bool traced = false;
    for (const th::TraceRec& t : host.traces())
        traced |= t.text.find("(1: 1 Q01)") != std::string::npos;
    EXPECT_TRUE(traced);
    EXPECT_FALSE(rqbReadValue(rqbData(), HOST_CLASS_STATUS, 1, &v));
    // The page pointer stayed null: the next frame makes it.
    port->recv(rqbFrame(5, 1, 2, 3, statusItem(1, 0x01)));
    ASSERT_TRUE(rqbReadValue(rqbData(), HOST_CLASS_STATUS, 1, &v));
    EXPECT_EQ(v.value, 1u);
}

// Every allocation of a whole port's life in turn, each with all later ones failing too: whatever
// fails, the commands answer, nothing faults, and the free leaves nothing behind.
TEST_F(AllocTest, EachAllocationInTurn) {
    auto life = [&] {
        port->attach(xaltNode);
        port->attach(rqbNode);
        if (rqb()) rqbMarkConfigured(rqbData(), HOST_CLASS_STATUS);
        port->recv(rqbFrame(5, 0, 2, 3, cat({statusItem(1, 0x01), statusItem(300, 0x00)})));
        port->recv(rqbFrame(5, 1, 1, 3, analogItem(2, 0x00, 1.5f)));
        port->recv(xaltAnalogs(7, 0, {1, 2}));
        port->fill(rqbPath({1}));
        port->fill(rqbPath({4}));
        (void)port->describeText();
    };
    host.configureObjects(HOST_CLASS_STATUS, kBaseA, kBaseB, {1, 2});
    life();
    const long total = emuLiveAllocations() - live;
    ASSERT_GE(total, 10); // port, two devices, two block tables, three controls, pages
    port->free();
    ASSERT_EQ(emuLiveAllocations(), live);
    for (long k = 0; k < total; ++k) {
        SCOPED_TRACE("allocations that succeed: " + std::to_string(k));
        host.clearRecords();
        emuFailAllocAfter(k);
        life();
        emuFailAllocAfter(-1);
        const std::string errors = host.errors();
        EXPECT_EQ(errors.find("EXCEPTION"), std::string::npos) << errors;
        EXPECT_EQ(port->free(), 0);
        EXPECT_EQ(emuLiveAllocations(), live);
    }
}

} // namespace
} // namespace robust
