// UDP datagrams out of captured link-layer frames. Every length is checked against what was captured.
#include "capture_input.h"

namespace tmhost {

namespace {

// The capture library's DLT_ numbers for the link types read here (as on Linux and Windows).
enum Link : int {
    kNull = 0,
    kEthernet = 1,
    kRaw = 12,
    kRawLinktype = 101,
    kLoop = 108,
    kSll = 113,
    kIpv4 = 228,
    kIpv6 = 229,
    kSll2 = 276,
};

// The capture library promises no alignment for the frame, so numbers are put together byte by
// byte; 01 BB gives 0x01BB, or 443.
uint16_t be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Here claimed is the room the IP header leaves for UDP and captured is how much of it is present.
// The length is held against claimed first, so an impossible one is Malformed even in a short
// capture. A length of 108 with 108 claimed and 60 captured is CutShort; a length of 8 gives an
// empty payload.
LinkResult udp(const uint8_t* p, size_t captured, size_t claimed, Datagram* out) {
    if (captured < 8) return LinkResult::CutShort;
    size_t length = be16(p + 4);
    if (length < 8 || length > claimed) return LinkResult::Malformed;
    if (captured < length) return LinkResult::CutShort;
    out->srcPort = be16(p);
    out->dstPort = be16(p + 2);
    out->payload.assign(p + 8, p + length);
    return LinkResult::Udp;
}

LinkResult ipv4(const uint8_t* p, size_t captured, Datagram* out) {
    if (captured < 20) return LinkResult::CutShort;
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, and the largest header is
    // 60.
    size_t header = size_t(p[0] & 0x0F) * 4;
    size_t total = be16(p + 2);
    if (header < 20 || total < header) return LinkResult::Malformed;
    if (captured < header) return LinkResult::CutShort;
    // Asked before the fragment test, so a fragment of another protocol counts as NotUdp and not
    // as a bad packet.
    if (p[9] != 17) return LinkResult::NotUdp;
    // The mask takes the more-fragments bit and the 13-bit offset but leaves out don't-fragment,
    // so 0x4000 passes.
    if ((be16(p + 6) & 0x3FFF) != 0) return LinkResult::Malformed; // a fragment: not one datagram
    out->srcIp = be32(p + 12);
    out->dstIp = be32(p + 16);
    // Ethernet pads short frames, so bytes past the IP total are cut off here: a total of 33 in 46
    // captured bytes leaves 33. Both values are at least header by now, so the subtractions below
    // cannot wrap.
    size_t available = captured < total ? captured : total;
    return udp(p + header, available - header, total - header, out);
}

// The addresses are not stored for IPv6; srcIp and dstIp stay as udpFromFrame reset them.
LinkResult ipv6(const uint8_t* p, size_t captured, Datagram* out) {
    if (captured < 40) return LinkResult::CutShort;
    size_t payload = be16(p + 4);
    uint8_t next = p[6];
    // Both offsets count from the start of the fixed header, whose 40 bytes the payload length
    // does not include.
    size_t at = 40, end = 40 + payload;
    // Hop-by-hop, routing and destination options headers may stand in front; a few at most.
    for (int i = 0; i < 8 && (next == 0 || next == 43 || next == 60); ++i) {
        if (captured < at + 8) return LinkResult::CutShort;
        // The length byte counts 8-byte units after the first: 0 means 8 bytes, 1 means 16.
        size_t length = (size_t(p[at + 1]) + 1) * 8;
        next = p[at];
        at += length;
        if (at > end) return LinkResult::Malformed;
    }
    if (next == 44) return LinkResult::Malformed; // a fragment
    if (next != 17) return LinkResult::NotUdp;
    // The loop asks for just the first 8 bytes of an options header, so a longer one can carry at
    // past the captured bytes. Without this test the subtraction below would wrap to a huge size.
    if (captured < at) return LinkResult::CutShort;
    size_t available = (captured < end ? captured : end) - at;
    return udp(p + at, available, end - at, out);
}

// For link types that carry no EtherType; the version in the first four bits of the packet
// decides.
LinkResult byVersion(const uint8_t* p, size_t captured, Datagram* out) {
    if (captured < 1) return LinkResult::CutShort;
    if (p[0] >> 4 == 4) return ipv4(p, captured, out);
    if (p[0] >> 4 == 6) return ipv6(p, captured, out);
    return LinkResult::NotUdp;
}

LinkResult byEtherType(uint16_t type, const uint8_t* p, size_t captured, Datagram* out) {
    if (type == 0x0800) return ipv4(p, captured, out);
    if (type == 0x86DD) return ipv6(p, captured, out);
    return LinkResult::NotUdp;
}

} // namespace

// Keep this list in step with the switch in udpFromFrame. readPcap asks here once, so that an
// unread link type is an error rather than a capture whose packets are all skipped.
bool knownLink(int link) {
    switch (link) {
    case kNull:
    case kEthernet:
    case kRaw:
    case kRawLinktype:
    case kLoop:
    case kSll:
    case kIpv4:
    case kIpv6:
    case kSll2:
        return true;
    default:
        return false;
    }
}

LinkResult udpFromFrame(int link, const uint8_t* p, size_t captured, Datagram* out) {
    *out = Datagram{};
    switch (link) {
    case kNull:
    case kLoop: {
        if (captured < 4) return LinkResult::CutShort;
        // The address family: host order (NULL) or network order (LOOP); either way 2 is IPv4 and
        // 24, 28, 30 are the BSDs' IPv6.
        uint32_t family =
            link == kLoop ? be32(p) : uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
        // The last test takes IPv4 in the other byte order: 00 00 00 02 from a NULL capture reads
        // as 0x02000000. The family just lets the packet in; byVersion then goes by the packet
        // itself.
        if (family == 2 || family == 24 || family == 28 || family == 30 || (family >> 24) == 2)
            return byVersion(p + 4, captured - 4, out);
        return LinkResult::NotUdp;
    }
    case kEthernet: {
        // The type follows two 6-byte MAC addresses. Each VLAN tag moves it 4 bytes on, to 16 and
        // then 20; a third tag is not stepped over and ends as NotUdp.
        size_t at = 12;
        for (int tags = 0;; ++tags) {
            if (captured < at + 2) return LinkResult::CutShort;
            uint16_t type = be16(p + at);
            if ((type == 0x8100 || type == 0x88A8) && tags < 2) {
                at += 4;
                continue;
            }
            return byEtherType(type, p + at + 2, captured - at - 2, out);
        }
    }
    case kRaw:
    case kRawLinktype:
    case kIpv4:
    case kIpv6:
        return byVersion(p, captured, out);
    case kSll:
        // The protocol is the last field of the 16-byte cooked header, while the 20-byte second
        // version has it first.
        if (captured < 16) return LinkResult::CutShort;
        return byEtherType(be16(p + 14), p + 16, captured - 16, out);
    case kSll2:
        if (captured < 20) return LinkResult::CutShort;
        return byEtherType(be16(p), p + 20, captured - 20, out);
    default:
        return LinkResult::NotUdp;
    }
}

} // namespace tmhost
