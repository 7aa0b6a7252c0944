// Creation from the configuration node: the unit address filter, the declarations and their bounds, the
// worker's start and the release.
#include "common/stop_wait.h"
#include "xalt_fixture.h"

#include <chrono>
#include <cstring>

namespace xt {
namespace {

// Builds devices from configuration nodes on a test port and checks what they then show, accept
// and report. One test feeds texts straight to the address parser; the rest share the host, port
// and node that come with the XaltTest fixture. A typical test adds declarations to the node,
// attaches it, sends messages through handled and reads the outcome back: describeText gives the
// tree, rows the entries of one tree node, values what was published and reported the messages.
// Declarations have to be in the node before the attach that reads it.
struct MacCase {
    const char* text;
    bool filter;
    Bytes mac;
};

// Separators may be absent, dots, colons or blanks, but one text cannot mix dots with colons.
// Leading blanks and text after the sixth byte do not matter, while a sign, a dash or a 0x prefix
// makes the parse fail. "FACECC01020" has eleven digits: five pairs, then a lone 0 that becomes
// the sixth byte 0x00. "FAB.CE..." fails because a third digit stands where the separator should
// be.
TEST(XaltMac, TheFourFormsGiveTheSameFilter) {
    const Bytes unit = {0xFA, 0xCE, 0xCC, 0x01, 0x02, 0x03};
    const MacCase cases[] = {
        {"FACECC010203", true, unit},
        {"FA.CE.CC.01.02.03", true, unit},
        {"FA:CE:CC:01:02:03", true, unit},
        {"FA CE CC 01 02 03", true, unit},
        {"fa:ce:cc:01:02:03", true, unit},
        {"FA  CE\tCC 01 02 03", true, unit},
        {" FACECC010203", true, unit},
        {"FACECC010203 trailing text", true, unit},
        {"FA-CE-CC-01-02-03", false, {}},
        {"-1:CE:CC:01:02:03", false, {}},
        {"+A+B+C+D+E+F", false, {}},
        {"FA:CE:CC:01:02", false, {}},
        {"FA:CE.CC:01:02:03", false, {}},
        {"FACECC0102", false, {}},
        {"0xFACECC0102", false, {}},
        {"", false, {}},
        // Up to two digits per field, as the form reads them.
        {"1:2:3:4:5:6", true, {1, 2, 3, 4, 5, 6}},
        {"FACECC01020", true, {0xFA, 0xCE, 0xCC, 0x01, 0x02, 0x00}},
        {"FAB.CE.CC.01.02.03", false, {}},
    };
    for (const MacCase& c : cases) {
        uint8_t mac[6] = {};
        EXPECT_EQ(xaltParseMac(c.text, mac), c.filter) << c.text;
        // The bytes are compared after a successful parse alone, so the buffer's content after a
        // failure is left open.
        if (c.filter) {
            EXPECT_EQ(Bytes(mac, mac + 6), c.mac) << c.text;
        }
    }
    uint8_t mac[6];
    EXPECT_FALSE(xaltParseMac(nullptr, mac));
}

class XaltConfig : public XaltTest {};

// A text that does not parse is no configuration error: the device is still created, without a
// filter, and takes headed messages from any unit.
TEST_F(XaltConfig, FilterFormsThroughTheHost) {
    const Bytes other = {0xFA, 0xCE, 0xCC, 0x01, 0x02, 0x04};
    struct Case {
        const char* text;
        bool filter;
    } cases[] = {{"FACECC010203", true},
                 {"FA.CE.CC.01.02.03", true},
                 {"FA:CE:CC:01:02:03", true},
                 {"FA CE CC 01 02 03", true},
                 {"FA-CE-CC-01-02-03", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case needs a device of its own, since a port that already has one ignores a further
        // node. The old port goes before the host is reset, and the host is started again before
        // the new port attaches.
        port.reset();
        host.reset();
        ASSERT_EQ(host.start(), 0);
        port = std::make_unique<th::Port>(kD, kA, kP);
        th::Node n("TMO_XALT");
        n.prop("xaltCorrTime", "-").prop("xaltMac", c.text);
        ASSERT_EQ(port->attach(n), 0);
        ASSERT_EQ(port->describeText(), "16,2,3,0;3,KORVEN-T\r\n");
        EXPECT_TRUE(handled(cat(kUnit, statusMsg(0))));
        // The other unit differs in the last byte alone (04 against 03). With a filter its message
        // must be refused; with the dashed text there is no filter and it is accepted.
        EXPECT_EQ(handled(cat(other, statusMsg(0))), !c.filter);
    }
}

// Blocks run from 0 to 255, analog indexes from 0 to 63 and statuses from 0 to 31. Each limit is
// tried with its last good value and the first one past it, and $FFFFFFFF and -1 check that huge
// and negative numbers do not wrap into range.
TEST_F(XaltConfig, DeclarationBounds) {
    analog("255", "63", "1:2:3");
    analog("256", "0", "1:2:4");
    analog("7", "64", "1:2:5");
    analog("$FFFFFFFF", "0", "1:2:6");
    analog("8", "-1", "1:2:7");
    node.child("xaltAnalog").prop("xaltAnalogIdx", "1"); // no block: skipped
    status("31", "1:2:8");
    status("32", "1:2:9");
    node.child("somethingElse").prop("xaltStatusIdx", "1");
    attach();
    // Only block 255 exists, holding index 63 alone; only status 31 has an object.
    EXPECT_EQ(port->describeText(), "16,2,3,0;3,KORVEN-T\r\n"
                                    "16,2,3,0,255;4,Analog block 255\r\n"
                                    "16,2,3,0,65535;4,Statuses\r\n");
    // Had the index 64 or block 256 declaration been folded into range, another block would show
    // in the tree above or another row here.
    const std::vector<Bytes> block = rows(255);
    ASSERT_EQ(block.size(), 1u);
    EXPECT_EQ(rowOf(block[0]).index, 63);
    EXPECT_EQ(rowOf(block[0]).tma, tma(1, 2, 3));
    const std::vector<Bytes> statuses = rows(65535);
    // The status node, number 65535 in the tree, answers with 32 rows however few statuses are
    // declared; undeclared ones carry object 0.
    ASSERT_EQ(statuses.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(rowOf(statuses[i]).tma, i == 31 ? tma(1, 2, 8) : 0u) << i;
    EXPECT_EQ(reported(0), "") << "declarations out of range are skipped silently";
}

TEST_F(XaltConfig, LaterDeclarationReplacesTheObjectAndABadTmaStillConfigures) {
    analog("3", "4", "1:1:1");
    analog("3", "4", "9:8:7");
    analog("3", "5", "1:0:1");
    analog("3", "6", "");
    status("2", "1:1:65535");
    status("3", "1:1:2");
    // A later declaration wins even when its object text is bad: status 3 loses the valid 1:1:2
    // from the line above and ends with object 0.
    status("3", "junk");
    attach();
    // A row per configured entry: 4 with the later object, 5 and 6 without one.
    std::vector<Bytes> block = rows(3);
    ASSERT_EQ(block.size(), 3u);
    const uint32_t objects[] = {tma(9, 8, 7), 0, 0};
    for (int i = 0; i < 3; ++i) {
        // Rows come in index order and skip entries that were not configured, so row i holds index
        // 4 + i.
        EXPECT_EQ(rowOf(block[i]).index, 4 + i) << i;
        EXPECT_EQ(rowOf(block[i]).tma, objects[i]) << i;
    }
    const std::vector<Bytes> statuses = rows(65535);
    ASSERT_EQ(statuses.size(), 32u);
    EXPECT_EQ(rowOf(statuses[2]).tma, 0u);
    EXPECT_EQ(rowOf(statuses[3]).tma, 0u);

    // Configured without an object: stored and shown, never published.
    ASSERT_TRUE(handled(analogMsg(3, 5, {42})));
    EXPECT_TRUE(host.values().empty());
    block = rows(3);
    ASSERT_EQ(block.size(), 3u);
    // Row 1 is index 5, the entry the message addressed, as the block's rows start at index 4.
    EXPECT_EQ(rowOf(block[1]).value, 42);

    // A status whose object is out of range alone still makes the device's status node.
    port.reset();
    port = std::make_unique<th::Port>(kD, kA, kP);
    th::Node single("TMO_XALT");
    single.prop("xaltCorrTime", "-")
        .child("xaltStatus")
        .prop("xaltStatusIdx", "2")
        .prop("xaltStatusTma", "1:1:65535");
    ASSERT_EQ(port->attach(single), 0);
    EXPECT_EQ(port->describeText(), "16,2,3,0;3,KORVEN-T\r\n"
                                    "16,2,3,0,65535;4,Statuses\r\n");
}

// The ignored node is not an error to the caller: attach returns 0 for it just as for the first.
TEST_F(XaltConfig, SecondNodeForThePortIsIgnored) {
    analog("1", "1", "1:1:1");
    attach();
    ASSERT_TRUE(handled(analogMsg(1, 1, {5})));
    th::Node second("TMO_XALT");
    second.prop("xaltCorrTime", "-");
    second.child("xaltAnalog")
        .prop("xaltAnalogBlk", "2")
        .prop("xaltAnalogIdx", "1")
        .prop("xaltAnalogTma", "1:1:2");
    EXPECT_EQ(port->attach(second), 0);
    // The first device stays, with what it received; the second node's block never appears.
    EXPECT_EQ(port->describeText(), "16,2,3,0;3,KORVEN-T\r\n"
                                    "16,2,3,0,1;4,Analog block 1\r\n");
    const std::vector<Bytes> block = rows(1);
    ASSERT_EQ(block.size(), 1u);
    // The value 5 arrived before the second attach, so finding it here shows the device was kept
    // and not rebuilt.
    EXPECT_EQ(rowOf(block[0]).value, 5);
    EXPECT_TRUE(rows(2).empty());
}

TEST_F(XaltConfig, WorkerStartsWithItsName) {
    attach();
    // The device number is written as eight hexadecimal digits here but in decimal in the tree, so
    // 00000010 and the leading 16 in describeText are the same number.
    EXPECT_STREQ(qvsRefLastThreadName(), "KORVEN-IP-T worker thread (D00000010:A2:P3).");
    EXPECT_EQ(qvsRefLastThreadStackSize(), 16384u);
    EXPECT_EQ(qvsRefLastThreadFlags(), 0u);
    EXPECT_EQ(reported(0), "") << "neither the stop event nor the thread failed";
}

TEST_F(XaltConfig, RussianTexts) {
    qvsIF_LANG = 0;
    status("0", "1:1:1");
    analog("4", "0", "1:1:2");
    // One thread creation fails, which brings out the Russian error text. The attach after free
    // then succeeds and gives the thread name, so a single test covers both.
    qvsRefFailNextThreads(1);
    ASSERT_EQ(port->attach(node), 0);
    EXPECT_EQ(reported(0), "КОРВЕН-Т: Ошибка запуска потока для работы с KORVEN-IP-T (Д00000010:А2:П3)!\n");
    port->free();
    port = std::make_unique<th::Port>(kD, kA, kP);
    ASSERT_EQ(port->attach(node), 0);
    EXPECT_STREQ(qvsRefLastThreadName(), "Поток для работы с KORVEN-IP-T (Д00000010:А2:П3).");
    EXPECT_EQ(port->describeText(), "16,2,3,0;3,КОРВЕН-Т\r\n"
                                    "16,2,3,0,4;4,Блок ТИТ 4\r\n"
                                    "16,2,3,0,65535;4,Телесигналы\r\n");
    // Drops what the two attaches recorded, so the traces below come from the messages alone.
    host.clearRecords();
    ASSERT_TRUE(handled(analogMsg(4, 0, {-7})));
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{"Телеизмерения -", "• ТИТ <4,0> = -7"}));
    ASSERT_TRUE(handled(statusMsg(1)));
    EXPECT_EQ(traceTexts(), std::vector<std::string>{"Телесигналы -"});
}

// A failed thread start costs the device its worker and nothing else: attach still returns 0, and
// messages and tree requests are served without it.
TEST_F(XaltConfig, DeviceWithoutWorkerStillDecodesAndAnswers) {
    status("0", "1:1:1");
    qvsRefFailNextThreads(1);
    ASSERT_EQ(port->attach(node), 0);
    EXPECT_EQ(reported(0), "KORVEN-T: Cannot create worker thread for KORVEN-IP-T (D00000010:A2:P3)!\n");
    EXPECT_TRUE(handled(statusMsg(1)));
    // Status 0 is the one status with an object, so a single value is published although the
    // message carries more bits.
    EXPECT_EQ(host.values().size(), 1u);
    EXPECT_EQ(rows(65535).size(), 32u);
    host.clearRecords();
    EXPECT_EQ(port->free(), 0);
    // With no worker to wait for, free must not report a stop timeout either.
    EXPECT_EQ(reported(0), "");
}

TEST_F(XaltConfig, FreeingStopsTheWorkerQuickly) {
    analog("0", "0", "1:1:1");
    attach();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(port->free(), 0);
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, tc::kFreeWithoutStopWait);
    EXPECT_EQ(port->target()->slot, nullptr);
    EXPECT_EQ(reported(0), "") << "no timeout while stopping";
}

} // namespace
} // namespace xt
