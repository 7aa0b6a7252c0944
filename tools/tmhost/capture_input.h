// What `tmhost decode` reads: hex text (one packet a line, optionally behind a time stamp) or a pcap or
// pcapng capture (the payloads of its UDP datagrams), from a file or standard input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tmhost {

using Bytes = std::vector<uint8_t>;

// "12:00:01.250 FA CE 01 ..." or "FACE01...": hex bytes, optionally behind a time stamp. false with the
// reason when the line holds something else; comments (#) and blank lines give false and no reason.
bool parseHexLine(const std::string& line, std::string* stamp, Bytes* packet, std::string* reason);

// The time a hex line's stamp names, in ms since 1970 (GMT): "2026-12-18T12:00:01.250" (seconds and
// fraction optional), Unix seconds "1797595201.250", or a time of day "12:00:01.250", which counts on the
// day nearest `previousMs` (the line before's time; 0: none, 01.01.1970): the next day once it goes back
// by more than 12 hours, the day before once it goes ahead by more. -1 when the stamp names no time.
int64_t stampTimeMs(const std::string& stamp, int64_t previousMs);

struct Datagram {
    uint32_t srcIp = 0, dstIp = 0; // IPv4 in host order; 0 for IPv6
    uint16_t srcPort = 0, dstPort = 0;
    Bytes payload;
};
enum class LinkResult { Udp, NotUdp, Malformed, CutShort };
// The UDP datagram in one captured frame of link type `link` (the capture library's DLT_ number):
// Ethernet (with VLAN tags), BSD loopback, raw IP, Linux cooked (v1 and v2); IPv4 and IPv6.
LinkResult udpFromFrame(int link, const uint8_t* frame, size_t captured, Datagram* out);
bool knownLink(int link);

// One thing read from the input: a packet, or a line or capture packet that could not be read.
struct CaptureItem {
    enum Kind { Packet, Bad } kind = Packet;
    size_t where = 0;    // line number (text) or packet number (capture)
    std::string stamp;   // the line's time stamp (text)
    int64_t unixUs = -1; // the capture's time stamp (pcap, or a text line's); -1 for none or one out of range
    Datagram datagram;   // pcap: addresses and ports; text: payload only
    std::string problem; // Bad: what is wrong
};

struct CaptureOptions {
    std::set<uint16_t> ports;   // pcap: only datagrams sent to these UDP ports (all when empty)
    std::function<bool()> stop; // true: stop reading (Ctrl-C)
};

struct CaptureSummary {
    std::string format; // "hex text", "pcap", "pcapng"
    size_t packets = 0, bad = 0, skipped = 0;
    std::string comment; // pcapng: the section comment (tmhost recordings name their host ports there)
};

// Reads `path` ("-": standard input) to the end, or until options.stop is set, handing every item to
// `each`. false (with a reason) only when the input cannot be read at all.
bool readCapture(const std::string& path, const CaptureOptions& options,
                 const std::function<void(const CaptureItem&)>& each, CaptureSummary* summary,
                 std::string* error);

// The same for an open stream (not closed here); `name` is used in messages.
bool readCaptureStream(std::FILE* in, const std::string& name, const CaptureOptions& options,
                       const std::function<void(const CaptureItem&)>& each, CaptureSummary* summary,
                       std::string* error);

// Host ports named by a tmhost recording's section comment ("... host ports 47101 47201").
std::set<uint16_t> recordingHostPorts(const std::string& comment);

} // namespace tmhost
