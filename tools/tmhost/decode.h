#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace tmhost {

struct DecodeOptions {
    std::string path; // "-": standard input
    std::string driverPath, password;
    bool checkWords = true;
    bool showTimes = false;   // the time view of every time packet, and its summary
    std::set<uint16_t> ports; // captures: only datagrams sent to these UDP ports
};

// Feeds each captured packet (a hex line, optionally behind a time stamp, or a UDP datagram of a pcap or
// pcapng capture) to a port that has both device kinds, and prints the driver's view of it as the trace
// shows it. 0 when every line and packet could be read, 1 when any could not (the rest are read all the
// same), 2 when the input cannot be read at all, 130 when Ctrl-C ended it (after the packet in hand).
int decodeCapture(const DecodeOptions& options);
} // namespace tmhost
