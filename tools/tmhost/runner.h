// Runs a station: loads the driver, plays the host for every port, pumps packets between the driver and
// the field, carries out operator commands and shows everything the driver does.
#pragma once

#include "station.h"
#include "transport.h"

#include "testhost/testhost.h"

#include <memory>
#include <string>
#include <vector>

namespace tmhost {

class Runner {
  public:
    ~Runner();
    // Loads the driver from driverPath and brings every port up (TMInit 1, 2 for each device node, 9).
    bool setUp(const Station& station, const std::string& driverPath, std::string* error);
    // One pass of the host's loop: field packets to the driver, and what the driver reported.
    void step();
    void runFor(int milliseconds);
    // Hands one packet to port `index` as the host's receiving thread does.
    void deliver(size_t index, const Bytes& packet);
    // control A:B:C on|off [ref] | describe | fill PATH | values | report | help | quit
    bool execute(const std::string& command, bool* quit, std::string* error);
    void showTree();
    void showValues();
    void tearDown();

  private:
    struct PortRun {
        PortConfig config;
        std::unique_ptr<th::Port> port;
        std::unique_ptr<Transport> transport;
        std::vector<std::unique_ptr<th::Node>> nodes;
        size_t shownResults = 0;
    };
    bool sendCommand(uint32_t a, uint32_t b, uint32_t c, bool on, uint32_t ref, std::string* error);
    void showNodeData(PortRun& run, const th::Path& path);
    void drainRecords();

    std::vector<std::unique_ptr<PortRun>> ports_;
    size_t shownSubscriptions_ = 0, shownPortMessages_ = 0;
    uint32_t nextRef_ = 1000;
    bool up_ = false;
};

// The driver beside the running executable.
std::string defaultDriverPath(const char* argv0);

} // namespace tmhost
