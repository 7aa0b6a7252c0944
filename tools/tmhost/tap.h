// What the bench host's recorders and views see of a run: every packet each port received and sent, and
// the traces and values the driver handed over while a packet was being taken up.
#pragma once

#include "pc_clock.h"
#include "station.h"

#include "testhost/testhost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tmhost {

using Bytes = std::vector<uint8_t>;

class RunTap {
  public:
    virtual ~RunTap() = default;
    // Before the ports start: their number, configuration and names (D,A,P).
    virtual void ports(const std::vector<PortConfig>& configs, const std::vector<std::string>& names) {
        (void)configs;
        (void)names;
    }
    // A packet from the field, just before it is handed to the driver (TMRecv), and just after.
    virtual void receiving(size_t port, const Bytes& packet) {
        (void)port;
        (void)packet;
    }
    virtual void received(size_t port) { (void)port; }
    // A packet the driver sent through the port (any thread).
    virtual void sent(size_t port, const Bytes& packet) {
        (void)port;
        (void)packet;
    }
    virtual void trace(const th::TraceRec& trace) { (void)trace; }
    virtual void value(const th::ValueRec& value) { (void)value; }
    // The end-of-run summary: what the tap adds to it.
    virtual void summary() {}
    // The run is over: write what is kept for the end.
    virtual void finish() {}
};

// "15.03.2024 12:45:10.250"
std::string dateText(int64_t unixMs);
// "2024-03-15 12:45:10.250", as spreadsheets read it
std::string isoText(int64_t unixMs);

} // namespace tmhost
