// What `tmhost decode` reads: hex lines, pcapng recordings written by the bench host, and classic pcap
// files of other link types, with datagrams cut short, fragments and other protocols among them.
#include "capture_input.h"
#include "pcapng_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

using tmhost::Bytes;
using tmhost::CaptureItem;

// Feeds capture data to the reader and checks what comes out. Input is built in memory or written
// as a recording, then passed as a stream to readCaptureStream, which hands over items one at a
// time and fills a summary. Packets and damaged input both become items, while skipped traffic
// shows only in the summary's count. A damaged packet does not fail the whole read, but a link
// type the reader does not know does.
struct Read {
    bool ok = false;
    std::string error;
    tmhost::CaptureSummary summary;
    std::vector<CaptureItem> items;
};

// The bytes go through a temporary file because the reader takes a stream. The rewind is needed
// both to start at the first byte and to switch the stream from writing to reading.
Read readBytes(const Bytes& bytes, tmhost::CaptureOptions options = {}) {
    Read r;
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    r.ok = tmhost::readCaptureStream(
        f, "test", options, [&](const CaptureItem& item) { r.items.push_back(item); }, &r.summary, &r.error);
    std::fclose(f);
    return r;
}

// A file that cannot be opened gives an empty result, so the failure shows up in the caller's
// checks.
Bytes fileBytes(const std::string& path) {
    Bytes out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // An int, not a byte, so that a data byte of 0xFF is not mistaken for EOF.
    int c;
    while (f && (c = std::getc(f)) != EOF)
        out.push_back(uint8_t(c));
    if (f) std::fclose(f);
    return out;
}

// Lowest byte first, whatever the byte order of the machine: 0xA1B2C3D4 becomes D4 C3 B2 A1.
void le32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A classic pcap file (microseconds, little-endian) of one link type.
struct Pcap {
    Bytes bytes;
    explicit Pcap(uint32_t link) {
        le32(bytes, 0xA1B2C3D4);
        bytes.insert(bytes.end(), {2, 0, 4, 0});
        le32(bytes, 0);
        le32(bytes, 0);
        le32(bytes, 65535);
        le32(bytes, link);
    }
    // The record states both the stored and the original length. With a captured value below the
    // frame size only that many bytes are stored, which is how a cut capture is made; the default
    // stores the whole frame. The fixed 250000 is the microsecond part, so second 100 reads back
    // as 100250000.
    void add(uint32_t seconds, const Bytes& frame, size_t captured = SIZE_MAX) {
        size_t n = captured < frame.size() ? captured : frame.size();
        le32(bytes, seconds);
        le32(bytes, 250000);
        le32(bytes, uint32_t(n));
        le32(bytes, uint32_t(frame.size()));
        bytes.insert(bytes.end(), frame.begin(), frame.begin() + long(n));
    }
};

const tmhost::UdpAddress kHost{0x7F000001, 47101}, kField{0x7F000002, 47102};

TEST(CaptureText, HexLinesStampsCommentsAndBadLines) {
    std::string text =
        "# a comment\n12:00:00.100 FA CE 01\n\nFACE02\nnot hex at all\nF\n   \n01 02 # behind\n";
    Read r = readBytes(Bytes(text.begin(), text.end()));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.summary.format, "hex text");
    ASSERT_EQ(r.items.size(), 5u);
    EXPECT_EQ(r.items[0].where, 2u);
    EXPECT_EQ(r.items[0].stamp, "12:00:00.100");
    EXPECT_EQ(r.items[0].datagram.payload, (Bytes{0xFA, 0xCE, 0x01}));
    EXPECT_EQ(r.items[1].datagram.payload, (Bytes{0xFA, 0xCE, 0x02}));
    EXPECT_EQ(r.items[2].kind, CaptureItem::Bad);
    EXPECT_EQ(r.items[2].where, 5u);
    EXPECT_EQ(r.items[3].kind, CaptureItem::Bad) << "an odd digit";
    EXPECT_EQ(r.items[4].datagram.payload, (Bytes{0x01, 0x02}));
    EXPECT_EQ(r.summary.packets, 3u);
    EXPECT_EQ(r.summary.bad, 2u);
}

TEST(CaptureText, EachStampAndTheTimeItNames) {
    const int64_t day = 1797552000000; // 18.12.2026 00:00:00 GMT
    const struct {
        const char* stamp;
        int64_t previous, ms;
    } cases[] = {
        {"2026-12-18T12:00:01.250", 0, day + 43201250},
        {"2026-12-18T12:00:01,5", 0, day + 43201500},
        {"2026-12-18T12:00", 0, day + 43200000},
        {"2026-12-18T12:00:01.2509", 0, day + 43201250},
        {"12:00:01.250", day + 3600000, day + 43201250},
        {"12:00:01.250", 0, 43201250}, // no day before it: 01.01.1970
        {"00:00:00.100", day + 86399900, day + 86400100},
        {"23:59:59.900", day + 86400100, day + 86399900}, // back a little: the same day
        {"1797595201.250", 0, day + 43201250},
        {"1797595201", 0, day + 43201000},
        {"2026-13-18T12:00:00", 0, -1},
        {"2026-12-18T24:00:00", 0, -1},
        {"12:60:00", 0, -1},
        {"12:00:01.", 0, -1},
        {"12-5", 0, -1},
        {"17975952", 0, -1}, // too few digits for Unix seconds
        {"1969-12-31T23:59:59", 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tmhost::stampTimeMs(c.stamp, c.previous), c.ms) << c.stamp;
    std::string text = "2026-12-18T23:59:59.900 FA\n00:00:00.100 FA\n1-2 FA\nFA\n";
    Read r = readBytes(Bytes(text.begin(), text.end()));
    ASSERT_EQ(r.items.size(), 4u);
    EXPECT_EQ(r.items[0].unixUs, (day + 86399900) * 1000);
    EXPECT_EQ(r.items[1].unixUs, (day + 86400100) * 1000);
    EXPECT_EQ(r.items[2].unixUs, -1) << "names no time";
    EXPECT_EQ(r.items[3].unixUs, -1) << "no stamp";
}

TEST(CaptureText, AnEmptyFirstLineIsTextNotACapture) {
    // A newline is 0x0A, which is also the first byte of a pcapng file, so that byte alone cannot
    // decide the format.
    std::string text = "\nFA CE\n";
    Read r = readBytes(Bytes(text.begin(), text.end()));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].where, 2u);
}

TEST(CapturePcapng, ARecordingReadsBackWithTimesPortsAndItsHostPorts) {
    std::string path = testing::TempDir() + "/recording.pcapng";
    tmhost::PcapngWriter w;
    std::string error;
    ASSERT_TRUE(w.open(path, "tmhost recording of ports 16,1,1 16,1,2; host ports 47101 47201", &error));
    w.datagram(1710506710250000, kField, kHost, {0xFA, 0xCE, 0x2A}, false);
    w.datagram(1710506710500000, kHost, kField, {0x01, 0x02}, true);
    // The limit counts the IP and UDP headers too: 20 + 8 + 100 = 128 bytes kept of 20 + 8 + 300 =
    // 328.
    w.datagram(1710506711000000, kField, kHost, Bytes(300, 0x55), false, 20 + 8 + 100); // cut short
    w.close();
    Read r = readBytes(fileBytes(path));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.summary.format, "pcapng");
    // Only the numbers after "host ports" count; the port addresses such as 16,1,1 in the same
    // comment must not get in.
    EXPECT_EQ(tmhost::recordingHostPorts(r.summary.comment), (std::set<uint16_t>{47101, 47201}));
    ASSERT_EQ(r.items.size(), 3u);
    EXPECT_EQ(r.items[0].unixUs, 1710506710250000);
    EXPECT_EQ(r.items[0].datagram.srcIp, 0x7F000002u);
    EXPECT_EQ(r.items[0].datagram.dstPort, 47101);
    EXPECT_EQ(r.items[0].datagram.payload, (Bytes{0xFA, 0xCE, 0x2A}));
    EXPECT_EQ(r.items[1].datagram.srcPort, 47101);
    EXPECT_EQ(r.items[2].kind, CaptureItem::Bad);
    EXPECT_NE(r.items[2].problem.find("cut short by the capture (128 of 328 bytes)"), std::string::npos)
        << r.items[2].problem;

    tmhost::CaptureOptions toHost;
    // The filter looks at the destination port. The second packet has 47101 as its source and
    // 47102 as its destination, so it is skipped, while the cut one is still counted as bad.
    toHost.ports = {47101};
    Read filtered = readBytes(fileBytes(path), toHost);
    EXPECT_EQ(filtered.summary.packets, 1u);
    EXPECT_EQ(filtered.summary.skipped, 1u) << "the host's own packet";
    EXPECT_EQ(filtered.summary.bad, 1u);
}

TEST(CapturePcapng, AStopEndsTheReadingAfterThePacketInHand) {
    std::string path = testing::TempDir() + "/stop.pcapng";
    tmhost::PcapngWriter w;
    std::string error;
    ASSERT_TRUE(w.open(path, "", &error));
    for (int i = 0; i < 5; ++i)
        w.datagram(1000000 * i, kField, kHost, {uint8_t(i)}, false);
    w.close();
    std::atomic<bool> stop{false};
    tmhost::CaptureOptions options;
    // The callback raises the flag on the first item, so the other four packets are not delivered.
    // Stopping is not an error: the read still returns true.
    options.stop = [&] { return stop.load(); };
    Read r;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    r.ok = tmhost::readCaptureStream(
        f, "test", options,
        [&](const CaptureItem& item) {
            r.items.push_back(item);
            stop = true;
        },
        &r.summary, &r.error);
    std::fclose(f);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.items.size(), 1u);
}

// Gives a bare IPv4 packet with a 20-byte header and no link header. The cases below depend on
// that layout when they patch single bytes: 6 holds the fragment flags, 9 the protocol, and 24 the
// high byte of the UDP length.
Bytes ipv4Udp(uint16_t dstPort, const Bytes& payload) {
    return tmhost::udpPacket({0x0A000001, 5000}, {0x0A000002, dstPort}, payload);
}

TEST(CapturePcap, EthernetWithVlanIpv6LoopbackAndWhatIsNotRead) {
    Pcap eth(1);
    Bytes mac(12, 0x11);
    // The 12 bytes stand for both MAC addresses. A VLAN tag goes between them and the type, moving
    // the IP packet from offset 14 to 18.
    auto ether = [&](uint16_t type, const Bytes& body, bool vlan = false) {
        Bytes f = mac;
        if (vlan) f.insert(f.end(), {0x81, 0x00, 0x00, 0x05});
        f.insert(f.end(), {uint8_t(type >> 8), uint8_t(type)});
        f.insert(f.end(), body.begin(), body.end());
        return f;
    };
    eth.add(100, ether(0x0800, ipv4Udp(47101, {0xAA, 0xBB})));
    eth.add(101, ether(0x0800, ipv4Udp(47101, {0xCC}), true));
    // IPv6, UDP after a hop-by-hop header.
    Bytes v6 = {0x60, 0, 0, 0, 0, 0, 0, 1};
    v6.resize(40, 0);
    // Next header 0 announces the hop-by-hop header, whose own first byte, 17, then leads to UDP.
    // The payload length covers all that follows the 40 bytes: 8 + 8 + 1 = 17. The port bytes B7
    // FD are 47101.
    v6[4] = 0;
    v6[5] = 8 + 8 + 1;
    Bytes hop = {17, 0, 0, 0, 0, 0, 0, 0};
    Bytes udp = {0x13, 0x88, 0xB7, 0xFD, 0, 9, 0, 0, 0xDD};
    v6.insert(v6.end(), hop.begin(), hop.end());
    v6.insert(v6.end(), udp.begin(), udp.end());
    eth.add(102, ether(0x86DD, v6));
    eth.add(103, ether(0x0806, Bytes(28, 0))); // ARP: skipped
    Bytes tcp = ipv4Udp(47101, {1, 2, 3});
    tcp[9] = 6;
    eth.add(104, ether(0x0800, tcp)); // TCP: skipped
    Bytes fragment = ipv4Udp(47101, {1});
    fragment[6] = 0x20;                                                          // more fragments
    eth.add(105, ether(0x0800, fragment));                                       // not one datagram
    eth.add(106, ether(0x0800, ipv4Udp(47101, Bytes(50, 7))), 14 + 20 + 8 + 10); // cut short
    Bytes lying = ipv4Udp(47101, {1, 2});
    // The length goes from 10 to 0x010A = 266, though the IP packet has only 10 bytes left for
    // UDP.
    lying[24] = 0x01; // UDP length past the IP packet
    eth.add(107, ether(0x0800, lying));
    Read r = readBytes(eth.bytes);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.summary.format, "pcap");
    EXPECT_EQ(r.summary.packets, 3u);
    EXPECT_EQ(r.summary.skipped, 2u);
    EXPECT_EQ(r.summary.bad, 3u);
    ASSERT_EQ(r.items.size(), 6u);
    EXPECT_EQ(r.items[0].datagram.payload, (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(r.items[0].unixUs, 100250000);
    EXPECT_EQ(r.items[1].datagram.payload, (Bytes{0xCC}));
    EXPECT_EQ(r.items[2].datagram.payload, (Bytes{0xDD}));
    EXPECT_EQ(r.items[2].datagram.dstPort, 47101);
    // Records are numbered from 1 with skipped ones included, so the fragment is number 6 although
    // it is only the fourth item.
    EXPECT_EQ(r.items[3].where, 6u);
    EXPECT_EQ(r.items[3].kind, CaptureItem::Bad);
    EXPECT_EQ(r.items[4].kind, CaptureItem::Bad);
    EXPECT_EQ(r.items[5].kind, CaptureItem::Bad);

    Pcap loop(0); // BSD loopback: the family in host order
    // Family 2 is IPv4, stored little-endian like the file's header; the IP packet follows
    // directly after these four bytes.
    Bytes frame = {2, 0, 0, 0};
    Bytes ip = ipv4Udp(9, {0x42});
    frame.insert(frame.end(), ip.begin(), ip.end());
    loop.add(1, frame);
    Read l = readBytes(loop.bytes);
    ASSERT_EQ(l.items.size(), 1u);
    EXPECT_EQ(l.items[0].datagram.payload, (Bytes{0x42}));
}

TEST(CapturePcap, AFileThatEndsInsideAPacketReportsItAfterTheOthers) {
    Pcap raw(101);
    raw.add(1, ipv4Udp(1, {1}));
    raw.add(2, ipv4Udp(1, {2, 2}));
    // The last frame is 20 + 8 + 2 = 30 bytes, so losing 5 ends the file inside its data, with the
    // record header intact and still promising 30.
    raw.bytes.resize(raw.bytes.size() - 5);
    Read r = readBytes(raw.bytes);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].kind, CaptureItem::Packet);
    EXPECT_EQ(r.items[1].kind, CaptureItem::Bad);
    EXPECT_EQ(r.summary.bad, 1u);
}

TEST(CapturePcap, AnUnknownLinkTypeIsRefusedWithItsName) {
    Pcap usb(189);
    usb.add(1, Bytes(40, 0));
    // Without a known link type no frame can be located, so the whole read fails, and the error
    // must give the number to tell the user which type it was.
    Read r = readBytes(usb.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("link type 189"), std::string::npos) << r.error;
}

} // namespace
