// How a port of the bench host reaches its field devices: a built-in simulator or UDP (one datagram is
// one packet).
#pragma once

#include "simulator.h"
#include "station.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace tmhost {

class Transport {
  public:
    virtual ~Transport() = default;
    virtual bool open(std::string* error) = 0;
    virtual void send(const Bytes& frame) = 0; // a frame of the driver; any thread
    // Packets from the field since the last call, oldest first.
    virtual std::deque<Bytes> poll(int64_t nowMs) = 0;
    // Where the packets come from, for the bench host's watchdog ("127.0.0.1:47102", "simulator").
    virtual std::string peer() const = 0;
    // The built-in simulator behind the port, for field actions; none for udp and none.
    virtual Simulator* simulator() { return nullptr; }
};

std::unique_ptr<Transport> makeTransport(const TransportConfig& config,
                                         std::function<void(const Said&)> report);

// A UDP socket bound to `local`, sending to `remote`. Used by the udp transport and the stand-alone
// simulator process.
class UdpSocket {
  public:
    ~UdpSocket();
    bool open(const Endpoint& local, const Endpoint& remote, std::string* error);
    void send(const Bytes& packet);
    bool receive(Bytes* packet); // non-blocking; false when nothing waits

  private:
    intptr_t fd_ = -1; // a descriptor, or a SOCKET in the Windows build
    unsigned char remote_[16] = {};
};

} // namespace tmhost
