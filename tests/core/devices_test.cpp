// The port's two device kinds behind the router: one of each, the KORVEN-IP-T device first, teardown.
#include "core_fixture.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace core {
namespace {

class Devices : public HostTest {
  protected:
    struct Seen {
        std::vector<std::string> traces;
        std::vector<std::string> messages;
    };
    // What the host sees of one packet on a fresh port with the given device nodes.
    Seen packetOn(std::initializer_list<const char*> tags, const th::Bytes& packet) {
        th::Port port(10, 1, 2);
        std::vector<std::unique_ptr<th::Node>> nodes;
        for (const char* tag : tags) {
            nodes.push_back(std::make_unique<th::Node>(tag));
            EXPECT_EQ(port.attach(*nodes.back()), 0);
        }
        host.clearRecords();
        EXPECT_EQ(port.recv(packet), 0);
        Seen seen;
        for (const auto& t : host.traces())
            seen.traces.push_back(t.text);
        for (const auto& m : host.portMessages())
            seen.messages.push_back(m.text);
        seen.messages.push_back(host.errors() + host.infos() + host.debugs());
        EXPECT_EQ(port.notifies(), 1);
        EXPECT_EQ(port.free(), 0);
        return seen;
    }
};

TEST_F(Devices, OneDeviceOfEachKind) {
    th::Port port(10, 1, 2);
    th::Node xalt("TMO_XALT");
    th::Node rqb("TMO_QRBUS");
    // The KORVEN-IP-T device is recognised by the first status it took (row 0 of its status node).
    auto firstStatus = [&] {
        port.clearSends();
        EXPECT_EQ(port.fill({10, 1, 2, 0, 65535}), 0);
        const std::vector<th::Bytes> rows = port.userData();
        return rows.size() == 32 && rows[0].size() > 16 ? int(rows[0][16]) : -1;
    };
    const std::string korvenLine = "10,1,2,0;3,KORVEN-T\r\n";
    ASSERT_EQ(port.attach(xalt), 0);
    void* const slot = port.target()->slot;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(port.describeText(), korvenLine) << "no RQ-BUS device";
    ASSERT_EQ(port.recv(th::hex("FA CE CC 01 02 03 44 20 00 00 08 01 00 00 00")), 0);
    ASSERT_EQ(firstStatus(), 1);

    host.clearRecords();
    EXPECT_EQ(port.attach(xalt), 0);
    EXPECT_EQ(port.target()->slot, slot);
    EXPECT_EQ(port.describeText(), korvenLine);
    EXPECT_EQ(firstStatus(), 1) << "the first device stays";
    EXPECT_EQ(host.errors() + host.infos() + host.debugs(), "");
    EXPECT_TRUE(host.portMessages().empty());

    ASSERT_EQ(port.attach(rqb), 0);
    EXPECT_EQ(firstStatus(), 1);
    EXPECT_EQ(port.describeText().rfind(korvenLine + "10,1,2,1;3,DERN RQ-BUS\r\n", 0), 0u)
        << port.describeText();
    EXPECT_EQ(port.start(), 0);

    EXPECT_EQ(port.free(), 0);
    EXPECT_EQ(port.target()->slot, nullptr);
}

TEST_F(Devices, DescribeWritesTheLinesOfBothDevices) {
    th::Port port(10, 1, 2);
    th::Node xalt("TMO_XALT");
    th::Node rqb("TMO_QRBUS");
    ASSERT_EQ(port.attach(rqb), 0);
    ASSERT_EQ(port.attach(xalt), 0);
    const std::string text = port.describeText();
    ASSERT_FALSE(text.empty());
    // Every line ends in CR LF; the KORVEN-IP-T device's lines come first, whatever the order of attach.
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        EXPECT_EQ(text[at - 1], '\r') << at;
    EXPECT_EQ(text.rfind("10,1,2,0;", 0), 0u) << text;
    EXPECT_NE(text.find("\r\n10,1,2,1;"), std::string::npos) << text;
    EXPECT_EQ(port.fill({10, 1, 2, 0}), 0);
    EXPECT_EQ(port.fill({10, 1, 2, 1}), 0);
}

TEST_F(Devices, ThePacketGoesToTheKorvenDeviceFirst) {
    // A KORVEN-IP-T status message behind a unit address header that begins like an RQ-BUS frame.
    const th::Bytes packet = th::hex("FA CE CC 01 02 03 44 20 00 00 08 01 00 00 00");
    const Seen korven = packetOn({"TMO_XALT"}, packet);
    const Seen bus = packetOn({"TMO_QRBUS"}, packet);
    const Seen both = packetOn({"TMO_QRBUS", "TMO_XALT"}, packet);
    EXPECT_NE(korven.traces, bus.traces);
    EXPECT_EQ(both.traces, korven.traces);
    EXPECT_EQ(both.messages, korven.messages);
    EXPECT_EQ(std::count(korven.traces.begin(), korven.traces.end(), "??? -"), 0);

    // A packet neither device takes is traced as unknown on a port with both.
    const Seen none = packetOn({"TMO_XALT", "TMO_QRBUS"}, th::hex("01 02 03 04 05 06 07 08 09"));
    ASSERT_FALSE(none.traces.empty());
    EXPECT_EQ(none.traces.back(), "??? -");
}

} // namespace
} // namespace core
