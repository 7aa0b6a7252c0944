// Creation of an RQ-BUS device from its configuration, its start and its release.
#include "rqb_fixture.h"

#include "common/host_view.h"
#include "common/stop_wait.h"
#include "host/qvs.h"

#include <chrono>
#include <cstring>

namespace rqbt {
namespace {

// Builds configuration nodes, attaches them and checks what the device makes of them: its record,
// the rows of its control list, its worker thread and its subscription. Control numbers and
// addresses are mostly read back through the tree rows the host receives, so configuration parsing
// and row layout are tested together. Further tests start and free the device within a time limit
// and search its output for the password. Properties must be set before attach, because the device
// is built from the node during that call.
class LifecycleTest : public RqbTest {
  protected:
    // The number and object address of each control row of the tree, in list order.
    std::vector<std::pair<uint16_t, uint32_t>> controlRows() {
        port->clearSends();
        EXPECT_EQ(port->fill(childPath(4)), 0);
        std::vector<std::pair<uint16_t, uint32_t>> out;
        for (const Bytes& r : port->userData()) {
            EXPECT_GE(r.size(), 16u);
            // EXPECT_GE only records the failure, so the loop has to stop itself before the reads
            // up to byte 15.
            if (r.size() < 16) break;
            // Byte 10 goes to bits 24 to 31, byte 12 to bits 16 to 23, and bytes 14 and 15 form
            // the low half. Address 3:7:17 comes out as 0x03070011.
            out.emplace_back(le16(r, 2), uint32_t(r[10]) << 24 | uint32_t(r[12]) << 16 | le16(r, 14));
        }
        return out;
    }
    // The object address of each control row of the tree, in list order.
    std::vector<uint32_t> controlRowTmas() {
        port->clearSends();
        EXPECT_EQ(port->fill(childPath(4)), 0);
        std::vector<uint32_t> out;
        for (const Bytes& r : port->userData()) {
            EXPECT_GE(r.size(), 16u);
            if (r.size() < 16) break;
            out.push_back(uint32_t(r[10]) << 24 | uint32_t(r[12]) << 16 | le16(r, 14));
        }
        return out;
    }
};

TEST_F(LifecycleTest, RecordAfterCreation) {
    RqbDevice* dev = attach();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->link.tag, RQB_TAG_DEVICE);
    EXPECT_EQ(dev->link.port, static_cast<PortBase*>(port->target()->slot));
    const int32_t expected[16] = {10, 1, 2, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(std::memcmp(dev->link.addr.w, expected, sizeof expected), 0);
    EXPECT_EQ(dev->data.link, &dev->link);
    EXPECT_EQ(th::pathOf(dev->data.statusesAddr.w), childPath(1));
    EXPECT_EQ(th::pathOf(dev->data.analogsAddr.w), childPath(2));
    EXPECT_EQ(dev->control.tag, RQB_TAG_TELECONTROL);
    EXPECT_EQ(dev->control.link, &dev->link);
    EXPECT_EQ(th::pathOf(dev->control.controlsAddr.w), childPath(4));
    EXPECT_EQ(dev->link.linkState, 0x55555555);
    EXPECT_EQ(dev->link.seq, 0u);
    EXPECT_EQ(dev->link.useCrc, 1u);
    EXPECT_EQ(dev->link.passwCrc, 0u);
    EXPECT_EQ(dev->link.baseTma, 0u);
    EXPECT_EQ(dev->control.controls, nullptr);
    // Commands reach telecontrol through both receiver records.
    for (RqbSubscriber* sub : {&dev->link.mainSub, &dev->link.addSub}) {
        EXPECT_EQ(sub->tag, HOST_TAG_SUBSCRIBER);
        EXPECT_EQ(sub->device, &dev->control);
        EXPECT_EQ(sub->check, (uint32_t)(uintptr_t)sub ^ HOST_SUBSCRIBER_CHECK_MASK);
    }
    EXPECT_EQ(dev->link.tcor.addr, &dev->link.addr);
    EXPECT_NE(dev->link.hThread, nullptr);
    EXPECT_NE(dev->link.hStop, nullptr);
    EXPECT_STREQ(qvsRefLastThreadName(), "QR-BUS primary thread (D0000000A:A1:P2)");
    EXPECT_EQ(qvsRefLastThreadFlags(), 4u);
    EXPECT_EQ(host.errors(), "");
}

TEST_F(LifecycleTest, RussianThreadName) {
    // The name is built during attach, so the language must be set first. It is a global setting
    // and is put back before the check.
    qvsIF_LANG = 0;
    attach();
    qvsIF_LANG = 1;
    EXPECT_STREQ(qvsRefLastThreadName(), "Главный поток QR-BUS (Д0000000A:А1:П2)");
}

TEST_F(LifecycleTest, BaseAddressAndCheckSetting) {
    struct Case {
        const char* key;
        const char* text; // null: not set
        uint32_t baseTma;
        uint32_t useCrc;
    };
    // A base needs two parts, the first up to 255 and the second from 1 to 255; "3:0", "256:1" and
    // a lone "3" all leave it 0. The check is switched off only by text that reads as the number
    // zero, such as "0" or "00"; "N" and an empty text leave it on.
    const Case cases[] = {{"qrbBaseTma", "3:7", 3u << 24 | 7u << 16, 1},
                          {"qrbBaseTma", "3:0", 0, 1},
                          {"qrbBaseTma", "256:1", 0, 1},
                          {"qrbBaseTma", "3", 0, 1},
                          {"qrbBaseTma", "0:255", 255u << 16, 1},
                          {"qrbUseCrc", "0", 0, 0},
                          {"qrbUseCrc", "1", 0, 1},
                          {"qrbUseCrc", "N", 0, 1},
                          {"qrbUseCrc", "", 0, 1},
                          {"qrbUseCrc", "00", 0, 0},
                          {nullptr, nullptr, 0, 1}};
    // The base shows in a control given by its number alone; the check setting in whether a frame with
    // a wrong check word is taken (its status then has a row).
    Bytes badCheck = frame(3, 0, 2, 20, {5, 0, 1});
    // Inverting the last byte changes it whatever its value was, so the check word is wrong for
    // certain.
    badCheck.back() ^= 0xFF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "-");
        th::Port p(20, 3, 4);
        th::Node n("TMO_QRBUS");
        if (c.key) n.prop(c.key, c.text);
        // The address is given as 1 alone, so its upper half must come from the base: with "3:7"
        // the row shows 0x03070001.
        n.child("TMO_QRB_CTRLS").child("TMO_QRB_CTRL").prop("qrbCtlNum", "1").prop("qrbCtlTma", "1");
        ASSERT_EQ(p.attach(n), 0);
        ASSERT_EQ(p.fill({20, 3, 4, 1, 4}), 0);
        const std::vector<Bytes> controlRows = p.userData();
        ASSERT_EQ(controlRows.size(), 1u);
        const Bytes& r = controlRows[0];
        EXPECT_EQ(uint32_t(r[10]) << 24 | uint32_t(r[12]) << 16, c.baseTma);
        EXPECT_EQ(le16(r, 14), 1);
        // The return value is 0 whether or not the frame is taken; only the status row looked up
        // next tells the two apart.
        EXPECT_EQ(p.recv(badCheck), 0);
        p.clearSends();
        ASSERT_EQ(p.fill({20, 3, 4, 1, 1}), 0);
        EXPECT_EQ(p.userData().size(), c.useCrc ? 0u : 1u);
    }
}

TEST_F(LifecycleTest, ControlAddresses) {
    struct Case {
        const char* text; // null: no qrbCtlTma
        uint32_t tma;
    };
    const uint32_t base = 3u << 24 | 7u << 16;
    // A two or three part address is taken as it stands and replaces the base. If a part is out of
    // range, only the leading number counts and is joined to the base: "5:6:0" gives 0x03070005.
    // The topmost address 255:255:65535 is treated the same way and gives base | 255. A lone
    // number above 65535 gives 0, without the base.
    const Case cases[] = {{"5:6:17", 5u << 24 | 6u << 16 | 17},
                          {" 5 : 6 : 17 ", 5u << 24 | 6u << 16 | 17},
                          {"5:6", 5u << 24 | 6u << 16},
                          {"5:6:0", base | 5},
                          {"5:6:65535", 5u << 24 | 6u << 16 | 65535},
                          {"5:6:65536", base | 5},
                          {"17", base | 17},
                          {"65535", base | 65535},
                          {"65536", 0},
                          {"255:255:65535", base | 255},
                          {"255:255", 255u << 24 | 255u << 16},
                          {"256:1:1", base | 256},
                          {"5:0:1", base | 5},
                          {"x", 0},
                          {nullptr, 0}};
    node->prop("qrbBaseTma", "3:7");
    auto& group = node->child("TMO_QRB_CTRLS");
    uint16_t number = 1;
    for (const Case& c : cases) {
        // Each control gets a new number, so none is dropped as a duplicate and row i belongs to
        // case i.
        auto& ctl = group.child("TMO_QRB_CTRL").prop("qrbCtlNum", std::to_string(number++));
        if (c.text) ctl.prop("qrbCtlTma", c.text);
    }
    attach();
    const std::vector<uint32_t> tmas = controlRowTmas();
    ASSERT_EQ(tmas.size(), std::size(cases));
    for (size_t i = 0; i < tmas.size(); ++i)
        EXPECT_EQ(tmas[i], cases[i].tma) << (cases[i].text ? cases[i].text : "-");
}

TEST_F(LifecycleTest, ControlAddressReaderAlone) {
    th::Node n("TMO_QRB_CTRL");
    n.prop("a", "  1:2:3")
        .prop("b", "1 :2")
        .prop("c", "1:2:3:4")
        .prop("d", "1:2x")
        .prop("e", "")
        .prop("f", ":1:2");
    // No base is involved here, so each result is the reader's own. Blanks are allowed before a
    // number and before a colon, and reading ends at the first text that does not fit: "1:2:3:4"
    // keeps three parts and "1:2x" two. Empty text, a missing first part and a missing property
    // all give 0.
    EXPECT_EQ(rqbGetCtlTma(n, "a"), 1u << 24 | 2u << 16 | 3);
    EXPECT_EQ(rqbGetCtlTma(n, "b"), 1u << 24 | 2u << 16);
    EXPECT_EQ(rqbGetCtlTma(n, "c"), 1u << 24 | 2u << 16 | 3);
    EXPECT_EQ(rqbGetCtlTma(n, "d"), 1u << 24 | 2u << 16);
    EXPECT_EQ(rqbGetCtlTma(n, "e"), 0u);
    EXPECT_EQ(rqbGetCtlTma(n, "f"), 0u);
    EXPECT_EQ(rqbGetCtlTma(n, "missing"), 0u);
}

TEST_F(LifecycleTest, ControlNumbersGroupsAndOrder) {
    node->prop("qrbBaseTma", "3:7");
    auto& first = node->child("TMO_QRB_CTRLS");
    first.child("TMO_QRB_CTRL").prop("qrbCtlNum", "9").prop("qrbCtlTma", "1").prop("qrbCtlAddit", "+");
    first.child("TMO_QRB_CTRL").prop("qrbCtlNum", "9").prop("qrbCtlTma", "2"); // duplicate: skipped
    first.child("TMO_QRB_CTRL").prop("qrbCtlTma", "3");                        // no number
    first.child("TMO_QRB_CTRL").prop("qrbCtlNum", "65536").prop("qrbCtlTma", "4");
    // The number may be written in hex: 0x10 is control 16. Having no address, it still gets a
    // row, with 0.
    first.child("TMO_QRB_CTRL").prop("qrbCtlNum", "0x10").prop("qrbCtlAddit", "-");
    first.child("TMO_QRB_CTRLX").prop("qrbCtlNum", "77"); // other names are ignored
    node->child("TMO_QRB_CTRL").prop("qrbCtlNum", "78");  // only inside a group
    node->child("OTHER").child("TMO_QRB_CTRL").prop("qrbCtlNum", "79");
    auto& second = node->child("TMO_QRB_CTRLS");
    // An explicit number 0 is valid, unlike a number that is absent. The text "+x" makes the
    // control additional just as "+" does.
    second.child("TMO_QRB_CTRL").prop("qrbCtlNum", "0").prop("qrbCtlTma", "5").prop("qrbCtlAddit", "+x");
    second.child("TMO_QRB_CTRL").prop("qrbCtlNum", "65535").prop("qrbCtlTma", "6");
    // Number 9 is already taken in the first group; duplicates are found across groups, as all
    // groups feed one list.
    second.child("TMO_QRB_CTRL").prop("qrbCtlNum", "9").prop("qrbCtlTma", "7");
    port->setLinkState(1);
    attach();
    const uint32_t base = 3u << 24 | 7u << 16;
    // Rows keep the order of the configuration and are not sorted by number.
    EXPECT_EQ(controlRows(), (std::vector<std::pair<uint16_t, uint32_t>>{
                                 {9, base | 1}, {16, 0}, {0, base | 5}, {65535, base | 6}}));
    EXPECT_EQ(host.errors(), "");
    EXPECT_TRUE(host.portMessages().empty());

    // Which are additional the host learns from their subscription; 16 has no address to subscribe.
    ASSERT_EQ(port->start(), 0);
    // The subscription may arrive after start has returned, so the test polls for it.
    ASSERT_TRUE(tc::eventually([&] { return !host.subscriptions().empty(); }));
    const std::vector<SubscriptionEntry> e = host.subscriptions()[0].entries;
    ASSERT_EQ(e.size(), 3u);
    // Each pair is the low half of the address and the mode, in list order: controls 9 and 0 are
    // additional and have mode 4, control 65535 has mode 2.
    const uint16_t want[3][2] = {{1, 4}, {5, 4}, {6, 2}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e[i].c, want[i][0]);
        EXPECT_EQ(e[i].mode, want[i][1]);
    }
}

TEST_F(LifecycleTest, FreeingANeverStartedDeviceIsQuick) {
    attach();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port->free(), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, tc::kFreeWithoutStopWait);
    EXPECT_EQ(port->target()->slot, nullptr);
    EXPECT_TRUE(host.portMessages().empty());
    EXPECT_EQ(host.errors(), "");
}

TEST_F(LifecycleTest, FreeingAStartedDevice) {
    attach();
    EXPECT_EQ(port->start(), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port->free(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, tc::kFreeWithoutStopWait);
    EXPECT_TRUE(host.portMessages().empty());
    EXPECT_EQ(host.errors(), "");
}

// The password is a secret of the bus: nothing the driver shows or keeps carries it.
TEST_F(LifecycleTest, PasswordIsNeverShownOrKept) {
    const std::string password = "Pa55-word-of-the-bus";
    node->prop("qrbPassw", password);
    node->prop("qrbBaseTma", "3:7");
    node->child("TMO_QRB_CTRLS").child("TMO_QRB_CTRL").prop("qrbCtlNum", "1");
    RqbDevice* dev = attach(); // the whole record: the secret is in none of its layers
    EXPECT_EQ(dev->link.passwCrc, crc32(password));
    const auto* bytes = reinterpret_cast<const char*>(dev);
    EXPECT_EQ(std::string(bytes, sizeof *dev).find(password), std::string::npos);
    EXPECT_EQ(std::string(bytes, sizeof *dev).find("Pa55"), std::string::npos);

    port->recv(frame(1, 0, 2, 20, {5, 0, 1}, password));
    port->recv(frame(1, 1, 2, 20, {5, 0, 1}));
    rqbSendFrame(&dev->link, nullptr, 0, 3, 6);
    port->start();
    const std::string lines = port->describeText();
    for (const Path& p : {devPath(), childPath(1), childPath(4), childPath(10)})
        port->fill(p);

    std::string seen = lines + host.errors() + host.infos() + host.debugs() + qvsRefLastThreadName();
    for (auto& t : host.traces())
        seen += t.text + t.typeName + std::string(t.frame.begin(), t.frame.end());
    for (auto& m : host.portMessages())
        seen += m.text;
    for (auto& u : port->userData())
        seen += std::string(u.begin(), u.end());
    for (auto& f : port->frames())
        seen += std::string(f.begin(), f.end());
    EXPECT_EQ(seen.find("Pa55"), std::string::npos);
    EXPECT_EQ(port->free(), 0);
}

} // namespace
// A password longer than the 127 characters the device uses is cut, and said so once at attach, on the
// device: otherwise every frame would fail its check word with no hint why.
TEST_F(LifecycleTest, APasswordTooLongIsToldAtAttach) {
    const std::string english =
        "DERN RQ-BUS: qrbPassw is longer than 127 characters: only the first 127 are used!\n";
    const std::string russian =
        "DERN RQ-BUS: qrbPassw \xE4\xEB\xE8\xED\xED\xE5\xE5 127 \xF1\xE8\xEC\xE2\xEE\xEB\xEE\xE2: "
        "\xE8\xF1\xEF\xEE\xEB\xFC\xE7\xF3\xFE\xF2\xF1\xFF \xF2\xEE\xEB\xFC\xEA\xEE "
        "\xEF\xE5\xF0\xE2\xFB\xE5 127!\n";
    const struct {
        size_t length;
        bool english;
        bool told;
    } cases[] = {
        {127, true, false}, {128, true, true}, {128, false, true}, {300, true, true}, {300, false, true}};
    const int saved = qvsIF_LANG;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.english ? " English" : " Russian"));
        qvsIF_LANG = c.english ? 1 : 0;
        std::string password;
        for (size_t i = 0; i < c.length; ++i)
            password += char('a' + i % 26);
        const std::string used = password.substr(0, 127);
        th::Port other(kD + 1, kA, kP);
        th::Node bus("TMO_QRBUS");
        bus.prop("qrbPassw", password);
        host.clearRecords();
        ASSERT_EQ(other.attach(bus), 0);
        std::vector<std::string> told;
        for (auto& m : host.portMessages())
            if (m.addr == Path{int32_t(kD + 1), kA, kP, 1} && m.level == 0) told.push_back(m.text);
        EXPECT_EQ(told, c.told ? std::vector<std::string>{c.english ? english : russian}
                               : std::vector<std::string>{});
        EXPECT_EQ(host.errors(), "");
        const auto* base = static_cast<PortBase*>(other.target()->slot);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(rqbDeviceOf(ktPortDevice(base, ktRqbKind))->link.passwCrc, crc32(used));
        // A station keyed with the characters used is heard; the secret is not in the message.
        for (const std::string& m : told)
            EXPECT_EQ(m.find(used.substr(0, 8)), std::string::npos);
        host.clearRecords();
        qvsIF_LANG = 1;
        other.recv(frame(7, 0, 5, 1, {}, used));
        std::vector<std::string> traced;
        for (auto& t : host.traces())
            traced.push_back(t.text);
        EXPECT_EQ(traced, std::vector<std::string>{"(N=0,COT=1) SILENCE -"});
        EXPECT_EQ(other.free(), 0);
    }
    qvsIF_LANG = saved;
}

} // namespace rqbt
