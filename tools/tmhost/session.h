// What the command line asked for, and the two long-running subcommands: a station run and a
// stand-alone simulator.
#pragma once

#include "extras.h"
#include "web/console.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tmhost {

struct Session {
    std::string station, capture, driver, password;
    std::string kind, local, remote; // simulate
    std::vector<std::string> exec, set, only;
    int seconds = 0; // 0: until interrupted
    bool json = false, noCheck = false;
    bool strict = false;         // run: the station's warnings stop it (exit 2)
    bool allowClock = false;     // Windows: the driver may set the PC's clock
    std::string clockRights;     // granted, refused, none; empty: granted
    ExtrasOptions extras;        // run and demo: recording, time view, plot, CSV (decode: --time)
    WebOptions web;              // run, demo and simulate: the console in a browser
    std::vector<uint16_t> ports; // decode: only datagrams sent to these UDP ports
};

// Exit status: 0 done, 1 the driver could not be loaded or refused a device, 2 a bad station file or
// endpoint (with --strict also a warning about it), or a malformed --exec command, 130 interrupted
// (after the summary; while the station loads, at once).
int runStation(const Session& session);
int runSimulator(const Session& session);

constexpr int kInterrupted = 130;

} // namespace tmhost
