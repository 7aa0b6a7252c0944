// Behaviour that needs the emulated machine: the clock for staleness and time messages, failing calls,
// the token, thread waits and allocation counts.
#include "xalt_fixture.h"

#include "platform/posix/emu.h"

#include <cstring>

namespace xt {
namespace {

// Runs the device on a machine whose clock, memory, events, thread waits and user rights the tests
// control. XaltEmu sets the clock to this time before each test, and XaltTimeOn adds time
// correction to the node on top of that. Failures are armed just before the call they should hit,
// because they count the next events, waits or allocations whoever makes them. The allocation
// failure stays armed until it is set back to -1, so the tests do that before they look at the
// result.
constexpr int64_t kT0 = 1700000000; // uxtime seconds

// The clock is set after the base SetUp and before a test attaches, so arrival times and ages can
// be given as exact numbers.
class XaltEmu : public XaltTest {
  protected:
    void SetUp() override {
        XaltTest::SetUp();
        emuSetClockMs(kT0 * 1000);
    }
    // Objects published as stale analogs (kind 33, quality 1, no value, no time) by one pass.
    std::vector<uint32_t> stalePass() {
        // Clearing first leaves the values published by this pass alone, without those that
        // earlier messages produced.
        host.clearRecords();
        // The check is called directly, so the test need not wait for the worker to come round to
        // it.
        xaltCheckStale(device());
        std::vector<uint32_t> tmas;
        for (const th::ValueRec& v : host.values()) {
            EXPECT_EQ(v.value.kind, HOST_KIND_ANALOG16 | 1);
            EXPECT_EQ(v.value.quality, HOST_QUALITY_NOT_VALID);
            EXPECT_EQ(v.value.bits, 0);
            // The OR of the four bytes is zero only when each of them is zero.
            EXPECT_EQ(v.value.value[0] | v.value.value[1] | v.value.value[2] | v.value.value[3], 0);
            EXPECT_FALSE(v.hasTime);
            EXPECT_EQ(v.context, nullptr);
            tmas.push_back(tmaOf(v.value));
        }
        return tmas;
    }
};

TEST_F(XaltEmu, StaleAnalogsAfterSixtyThousandSeconds) {
    analog("0", "0", "1:1:1"); // never receives a value
    analog("0", "1", "1:1:2");
    analog("0", "2", "bad"); // no object: never published
    analog("3", "5", "1:1:3");
    attach();
    ASSERT_TRUE(handled(analogMsg(0, 1, {10})));
    ASSERT_TRUE(handled(analogMsg(3, 5, {20})));

    // An entry that never received a value has time 0, so its age is the whole clock reading and
    // it is stale from the start.
    EXPECT_EQ(stalePass(), std::vector<uint32_t>{tma(1, 1, 1)});
    emuAdvanceClockMs(60000 * 1000LL);
    EXPECT_EQ(stalePass(), std::vector<uint32_t>{tma(1, 1, 1)}) << "exactly 60000 s is not yet stale";
    emuAdvanceClockMs(1000);
    // One more second makes the age 60001 s, past the limit. The list is in block order, then
    // index order: 0/0, 0/1, 3/5.
    EXPECT_EQ(stalePass(), (std::vector<uint32_t>{tma(1, 1, 1), tma(1, 1, 2), tma(1, 1, 3)}));
    // A clock set back as far counts the same.
    emuSetClockMs((kT0 - 60001) * 1000);
    // The age is taken without its sign: 60001 s back is stale, while 60000 s back, tested next,
    // is not.
    EXPECT_EQ(stalePass(), (std::vector<uint32_t>{tma(1, 1, 1), tma(1, 1, 2), tma(1, 1, 3)}));
    emuSetClockMs((kT0 - 60000) * 1000);
    EXPECT_EQ(stalePass(), std::vector<uint32_t>{tma(1, 1, 1)});

    // Marking changes no entry.
    const std::vector<Bytes> block = rows(0);
    ASSERT_EQ(block.size(), 3u);
    // The arrival time has to survive the passes; if marking refreshed it, the entry would count
    // as fresh at the next check.
    EXPECT_EQ(rowOf(block[1]).time, uint32_t(kT0));
    EXPECT_EQ(rowOf(block[1]).value, 10);
    EXPECT_EQ(rowOf(block[0]).time, 0u);
}

TEST_F(XaltEmu, DeviceWithoutStopEventStillDecodesAndAnswersTheTree) {
    status("2", "1:1:1");
    analog("6", "0", "1:1:2");
    emuFailNextEvents(1);
    ASSERT_EQ(port->attach(node), 0);
    EXPECT_EQ(reported(0), "KORVEN-T: Cannot create events for KORVEN-IP-T device (D00000010:A2:P3)!\n");
    EXPECT_STREQ(qvsRefLastThreadName(), "") << "no worker without its stop event";

    // 4 is bit 2, the status declared above with an object.
    EXPECT_TRUE(handled(statusMsg(4)));
    EXPECT_TRUE(handled(analogMsg(6, 0, {-3})));
    EXPECT_EQ(host.values().size(), 1u);
    EXPECT_EQ(port->describeText(), "16,2,3,0;3,KORVEN-T\r\n"
                                    "16,2,3,0,6;4,Analog block 6\r\n"
                                    "16,2,3,0,65535;4,Statuses\r\n");
    auto statusRows = rows(65535);
    ASSERT_EQ(statusRows.size(), 32u);
    EXPECT_EQ(statusRows[2][16], 1);
    // The row keeps its time in bytes 4 to 7, lowest first, and its value from byte 16. The top
    // byte of kT0 is 0x65, so the shift by 24 stays positive in an int.
    EXPECT_EQ(statusRows[2][4] | statusRows[2][5] << 8 | statusRows[2][6] << 16 | statusRows[2][7] << 24,
              kT0);
    auto analogRows = rows(6);
    ASSERT_EQ(analogRows.size(), 1u);
    // The analog -3 is widened with its sign to four bytes, lowest first: FD FF FF FF.
    EXPECT_EQ(Bytes(analogRows[0].begin() + 16, analogRows[0].end()), (Bytes{0xFD, 0xFF, 0xFF, 0xFF}));

    host.clearRecords();
    EXPECT_EQ(port->free(), 0);
    EXPECT_EQ(reported(0), "");
}

TEST_F(XaltEmu, RussianStopEventMessage) {
    qvsIF_LANG = 0;
    emuFailNextEvents(1);
    ASSERT_EQ(port->attach(node), 0);
    EXPECT_EQ(reported(0), "КОРВЕН-Т: Ошибка создания событий KORVEN-IP-T (Д00000010:А2:П3)!\n");
}

TEST_F(XaltEmu, DeviceThatCannotBeAllocated) {
    // With the port's base already in place, the device record is the first allocation of the next
    // attach, which is the one that 0 makes fail.
    th::Node other("TMO_OTHER"); // leaves a PortBase without devices
    ASSERT_EQ(port->attach(other), 0);
    host.clearRecords();
    for (int english : {1, 0}) {
        qvsIF_LANG = english;
        host.clearRecords();
        emuFailAllocAfter(0);
        // Attach returns 0 even though no device came out of it; the message is the sign of
        // failure. As nothing was left behind, the second round can attach the same node again.
        EXPECT_EQ(port->attach(node), 0);
        emuFailAllocAfter(-1);
        EXPECT_EQ(port->describeText(), "") << "no device in the tree";
        EXPECT_EQ(reported(0), english ? "RQ-BUS: Cannot allocate device (D00000010:A2:P3)!\n"
                                       : "RQ-BUS: Недотаточно памяти для устройства (Д00000010:А2:П3)!\n");
    }
}

TEST_F(XaltEmu, BlockTableThatCannotBeAllocatedSkipsItsDeclarations) {
    analog("1", "0", "1:1:1");
    analog("1", "1", "1:1:2");
    status("0", "1:1:3");
    th::Node other("TMO_OTHER");
    ASSERT_EQ(port->attach(other), 0);
    emuFailAllocAfter(1); // the device record only
    EXPECT_EQ(port->attach(node), 0);
    emuFailAllocAfter(-1);
    EXPECT_EQ(port->describeText(), "16,2,3,0;3,KORVEN-T\r\n16,2,3,0,65535;4,Statuses\r\n");
    // Both declarations of block 1 are lost, since the second one's attempt to allocate the table
    // fails too. Status 0 needs no such table and keeps its object.
    EXPECT_TRUE(rows(1).empty());
    const std::vector<Bytes> statuses = rows(65535);
    ASSERT_EQ(statuses.size(), 32u);
    EXPECT_EQ(rowOf(statuses[0]).tma, tma(1, 1, 3));
}

TEST_F(XaltEmu, FreeingReleasesEverything) {
    // Counted before the attach, so whatever attach allocates for the port, the device and its
    // three block tables must be gone after free.
    const long before = emuLiveAllocations();
    for (int b : {0, 17, 255}) {
        std::string block = std::to_string(b);
        analog(block.c_str(), "1", "1:1:1");
    }
    attach();
    EXPECT_EQ(port->free(), 0);
    EXPECT_EQ(emuLiveAllocations(), before);
}

TEST_F(XaltEmu, WorkerThatDoesNotStopIsTerminatedWithAnEnglishMessage) {
    qvsIF_LANG = 0;
    attach();
    // Armed after the attach so that it hits the wait inside free. Free still returns 0 and
    // reports the timeout, with the prefix in the chosen language and the rest in English.
    emuFailNextThreadWaits(1);
    EXPECT_EQ(port->free(), 0);
    EXPECT_EQ(reported(0), "КОРВЕН-Т: Timmeout while stopping thread!\n");
}

// The property is added to the node in SetUp, before any attach, and a test can still add others
// such as the address filter.
class XaltTimeOn : public XaltEmu {
  protected:
    void SetUp() override {
        XaltEmu::SetUp();
        node.prop("xaltCorrTime", "+");
    }
};

TEST_F(XaltTimeOn, TimeMessagesGoToTheCorrector) {
    node.prop("xaltMac", "FA:CE:CC:01:02:03");
    attach();
    const Bytes bare = timeMsg(uint32_t(kT0), 0);
    // A bare time message is 11 bytes, and one byte less is refused. With the 6-byte unit header
    // it is 17, so 16 is refused below. The bare form passes although a filter is set, as it
    // carries no address to compare.
    EXPECT_FALSE(handled(Bytes(bare.begin(), bare.end() - 1))) << "10 bytes";
    EXPECT_TRUE(handled(bare));
    auto traces = host.traces();
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces[0].text, "TIME GMT < 14.11.2023 22:13:20.000 > -");
    EXPECT_EQ(traces[0].frame, bare);

    const Bytes headed = cat(kUnit, timeMsg(uint32_t(kT0), 0));
    EXPECT_FALSE(handled(Bytes(headed.begin(), headed.end() - 1))) << "16 bytes";
    EXPECT_TRUE(handled(headed));
    // The length is right but the address ends in 09 instead of 03, so the filter refuses it and
    // the report names the sender.
    EXPECT_FALSE(handled(cat({0xFA, 0xCE, 0xCC, 0x01, 0x02, 0x09}, timeMsg(uint32_t(kT0), 0))));
    EXPECT_EQ(reported(2).find("MAC ADDR: FA CE CC 01 02 09\n") != std::string::npos, true);
}

TEST_F(XaltTimeOn, NoCorrectionWithoutAdministratorRights) {
    // The rights are taken away before the attach; the device then refuses time messages and has
    // no time report to give.
    emuSetAdministrator(0);
    attach();
    EXPECT_FALSE(handled(timeMsg(uint32_t(kT0), 0)));
    EXPECT_TRUE(rows(-1).empty());
}

TEST_F(XaltTimeOn, DeviceNodeAnswersWithTheTimeReport) {
    attach();
    // -1 asks for the device node itself rather than a block or the statuses. No time message has
    // arrived yet, hence the question mark.
    auto report = rows(-1);
    ASSERT_FALSE(report.empty());
    const char text[] = "*GPS: Time validity = ?";
    // The second byte is the length of the whole row: 23 characters, the closing zero and these
    // two leading bytes make 26.
    Bytes expected = {0, uint8_t(sizeof text + 2)};
    expected.insert(expected.end(), text, text + sizeof text);
    EXPECT_EQ(report[0], expected);
}

} // namespace
} // namespace xt
