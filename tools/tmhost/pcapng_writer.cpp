// libpcap 1.10 can read pcapng but writes only classic pcap, which has no place for a packet's direction
// or a comment; the three pcapng blocks a recording needs (section header, interface description,
// enhanced packet) are written here. This code has no libpcap dependency, so every build records.
#include "pcapng_writer.h"

#include "lang.h"
#include "protocol.h"

#include "testhost/files.h"

#include <cstring>

namespace tmhost {

namespace {

constexpr uint32_t kLinkRawIp = 101; // LINKTYPE_RAW: the packet starts with its IP header
// Blocks are little-endian (putU16, putU32), as the section header's byte-order magic says.

void pad4(Bytes& b) {
    while (b.size() % 4)
        b.push_back(0);
}
// An option: code, length, value padded to 4 bytes.
void option(Bytes& b, uint16_t code, const void* data, size_t length) {
    putU16(b, code);
    putU16(b, uint16_t(length));
    const uint8_t* p = static_cast<const uint8_t*>(data);
    b.insert(b.end(), p, p + length);
    pad4(b);
}
// A block: type, total length, body, total length again.
Bytes block(uint32_t type, const Bytes& body) {
    Bytes b;
    putU32(b, type);
    putU32(b, uint32_t(body.size() + 12));
    b.insert(b.end(), body.begin(), body.end());
    putU32(b, uint32_t(body.size() + 12));
    return b;
}

uint16_t checksum(const uint8_t* p, size_t length, uint32_t sum = 0) {
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += uint32_t(p[i] << 8 | p[i + 1]);
    if (length & 1) sum += uint32_t(p[length - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

void putBe16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void putBe32(Bytes& b, uint32_t v) {
    putBe16(b, uint16_t(v >> 16));
    putBe16(b, uint16_t(v));
}

} // namespace

Bytes udpPacket(const UdpAddress& from, const UdpAddress& to, const Bytes& payload) {
    size_t udpLength = 8 + payload.size();
    Bytes ip;
    ip.insert(ip.end(), {0x45, 0x00});
    putBe16(ip, uint16_t(20 + udpLength));
    ip.insert(ip.end(), {0x00, 0x00, 0x40, 0x00, 0x40, 17, 0x00, 0x00}); // id 0, DF, TTL 64, UDP
    putBe32(ip, from.ip);
    putBe32(ip, to.ip);
    uint16_t ipSum = checksum(ip.data(), 20);
    ip[10] = uint8_t(ipSum >> 8);
    ip[11] = uint8_t(ipSum);
    Bytes udp;
    putBe16(udp, from.port);
    putBe16(udp, to.port);
    putBe16(udp, uint16_t(udpLength));
    putBe16(udp, 0);
    udp.insert(udp.end(), payload.begin(), payload.end());
    // The pseudo header: addresses, protocol, UDP length.
    uint32_t pseudo =
        (from.ip >> 16) + (from.ip & 0xFFFF) + (to.ip >> 16) + (to.ip & 0xFFFF) + 17 + uint32_t(udpLength);
    uint16_t udpSum = checksum(udp.data(), udp.size(), pseudo);
    if (!udpSum) udpSum = 0xFFFF;
    udp[6] = uint8_t(udpSum >> 8);
    udp[7] = uint8_t(udpSum);
    ip.insert(ip.end(), udp.begin(), udp.end());
    return ip;
}

PcapngWriter::~PcapngWriter() {
    close();
}

bool PcapngWriter::open(const std::string& path, const std::string& comment, std::string* error) {
    close();
    file_ = th::openFile(path, "wb");
    if (!file_) {
        *error = path + ": " + tr("cannot write the file");
        return false;
    }
    Bytes shb;
    putU32(shb, 0x1A2B3C4D); // byte-order magic
    putU16(shb, 1);          // version 1.0
    putU16(shb, 0);
    putU32(shb, 0xFFFFFFFF); // section length unknown
    putU32(shb, 0xFFFFFFFF);
    if (!comment.empty()) option(shb, 1, comment.data(), comment.size()); // opt_comment
    static const char app[] = "tmhost";
    option(shb, 4, app, sizeof app - 1); // shb_userappl
    putU32(shb, 0);                      // opt_endofopt
    Bytes idb;
    putU16(idb, uint16_t(kLinkRawIp));
    putU16(idb, 0);
    putU32(idb, 0); // no snap length
    static const char name[] = "lo";
    option(idb, 2, name, sizeof name - 1); // if_name
    const uint8_t microseconds = 6;
    option(idb, 9, &microseconds, 1); // if_tsresol
    putU32(idb, 0);
    Bytes out = block(0x0A0D0D0A, shb);
    Bytes second = block(1, idb);
    out.insert(out.end(), second.begin(), second.end());
    std::fwrite(out.data(), 1, out.size(), file_);
    std::fflush(file_);
    return true;
}

void PcapngWriter::datagram(int64_t unixUs, const UdpAddress& from, const UdpAddress& to,
                            const Bytes& payload, bool outbound, size_t snap) {
    if (!file_) return;
    Bytes packet = udpPacket(from, to, payload);
    size_t captured = snap && snap < packet.size() ? snap : packet.size();
    Bytes epb;
    putU32(epb, 0); // interface 0
    putU32(epb, uint32_t(uint64_t(unixUs) >> 32));
    putU32(epb, uint32_t(uint64_t(unixUs)));
    putU32(epb, uint32_t(captured));
    putU32(epb, uint32_t(packet.size()));
    epb.insert(epb.end(), packet.begin(), packet.begin() + long(captured));
    pad4(epb);
    const uint8_t flags[4] = {uint8_t(outbound ? 2 : 1), 0, 0, 0}; // epb_flags: inbound 1, outbound 2
    option(epb, 2, flags, 4);
    putU32(epb, 0);
    Bytes out = block(6, epb);
    std::fwrite(out.data(), 1, out.size(), file_);
    std::fflush(file_);
}

void PcapngWriter::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

} // namespace tmhost
