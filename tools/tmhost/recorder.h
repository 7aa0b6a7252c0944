// `tmhost run --record FILE.pcapng`: every packet of every port, both directions, with the PC clock's
// time, as UDP on loopback between the port's host side and its field side.
#pragma once

#include "pcapng_writer.h"
#include "tap.h"

#include <mutex>

namespace tmhost {

class Recorder : public RunTap {
  public:
    bool open(const std::string& path, std::string* error);
    void ports(const std::vector<PortConfig>& configs, const std::vector<std::string>& names) override;
    void receiving(size_t port, const Bytes& packet) override;
    void sent(size_t port, const Bytes& packet) override;
    void finish() override;

    // The two addresses a port's packets are recorded between: the udp transport's own, otherwise
    // 127.0.0.1 with ports 47001 + 100 * (index + 1) (host) and one more (field).
    static void addresses(const PortConfig& config, size_t index, UdpAddress* host, UdpAddress* field);

  private:
    std::mutex mutex_;
    std::string path_;
    PcapngWriter writer_;
    std::vector<std::pair<UdpAddress, UdpAddress>> sides_;
};

} // namespace tmhost
