// Recordings as pcapng: each packet a UDP datagram on loopback between a port's two addresses, with its
// time and direction, so that Wireshark and `tmhost decode` read it back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tmhost {

struct UdpAddress {
    uint32_t ip = 0x7F000001; // host order
    uint16_t port = 0;
};

class PcapngWriter {
  public:
    ~PcapngWriter();
    // `comment` goes into the section header (Wireshark shows it under capture file properties).
    bool open(const std::string& path, const std::string& comment, std::string* error);
    bool isOpen() const { return file_ != nullptr; }
    // One IPv4/UDP datagram. `snap` > 0 keeps only that many bytes of the IP packet (a cut capture).
    void datagram(int64_t unixUs, const UdpAddress& from, const UdpAddress& to,
                  const std::vector<uint8_t>& payload, bool outbound, size_t snap = 0);
    void close();

  private:
    std::FILE* file_ = nullptr;
};

// The IPv4/UDP packet around a payload (checksums filled in).
std::vector<uint8_t> udpPacket(const UdpAddress& from, const UdpAddress& to,
                               const std::vector<uint8_t>& payload);

} // namespace tmhost
