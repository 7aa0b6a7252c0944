// Built-in field devices: an RQ-BUS device and a KORVEN-IP-T unit. A simulator sends what its device
// would send on a timer and answers the frames the driver sends it.
#pragma once

#include "protocol.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tmhost {

class Simulator {
  public:
    virtual ~Simulator() = default;
    virtual void fromDriver(const Bytes& frame) = 0; // any thread
    virtual void tick(int64_t nowMs) = 0;            // the bench host's loop
    std::function<void(const Bytes&)> toDriver;      // a packet for the driver
    std::function<void(const std::string&)> report;  // the simulator's own lines

  protected:
    void send(const Bytes& packet) {
        if (toDriver) toDriver(packet);
    }
    void say(const std::string& line) {
        if (report) report(line);
    }
};

// Settings come from the transport element's attributes (all optional).
std::unique_ptr<Simulator> makeRqbusSimulator(const std::map<std::string, std::string>& attrs);
std::unique_ptr<Simulator> makeXaltSimulator(const std::map<std::string, std::string>& attrs);

// The field device's own clock: real GMT, milliseconds since 1970, moved on with the driver's clocks by
// `advance` (built-in simulators only: a simulator process keeps real time).
int64_t fieldClockMs();

} // namespace tmhost
