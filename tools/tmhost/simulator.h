// Built-in field devices: an RQ-BUS device and a KORVEN-IP-T unit. A simulator sends what its device
// would send on a timer and answers the frames the driver sends it.
#pragma once

#include "said.h"
#include "protocol.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tmhost {

constexpr uint32_t kDriverSenderId = 1;  // the id of every frame the driver sends
constexpr uint32_t kDefaultSenderId = 2; // a simulated RQ-BUS device's, unless `sender` says
constexpr int64_t kMaxJitterMs = 60000;  // the largest delay of a time packet
// The bounds of `skew`: a device's 32-bit second counter goes round once in 2^32 s, so 1024 weeks (a GPS
// week-number rollover) and more fit.
constexpr int64_t kMaxSkewMs = 4294967295000ll;

// A device clock `skewMs` ahead of the real one, as its 32-bit second counter and milliseconds show it:
// the counter goes round, as a device's does, rather than stopping at its ends.
struct FieldTime {
    uint32_t seconds;
    uint16_t ms;
};
FieldTime fieldTime(int64_t skewMs);

// The delay of each time packet, 0 to maxMs: the same series for the same seed, so that a run repeats.
class Jitter {
  public:
    Jitter(int64_t maxMs, uint64_t seed) : maxMs_(maxMs), state_(seed) {}
    bool on() const { return maxMs_ > 0; }
    int64_t next();

  private:
    int64_t maxMs_;
    uint64_t state_;
};

class Simulator {
  public:
    virtual ~Simulator() = default;
    virtual void fromDriver(const Bytes& frame) = 0; // any thread
    virtual void tick(int64_t nowMs) = 0;            // the bench host's loop
    std::function<void(const Bytes&)> toDriver;      // a packet for the driver
    std::function<void(const Said&)> report;         // the simulator's own lines
    // A field action, its words as typed ("status", "3", "on"): true with what the device does from now
    // on in *said, false with the reason in *error. The bench host's loop only (field_commands.cpp).
    bool act(const std::vector<std::string>& words, std::string* said, std::string* error);

  protected:
    void send(const Bytes& packet) {
        if (toDriver && !silent_) toDriver(packet);
    }
    bool silent() const { return silent_; }
    // The actions of this kind of device (status, analog, ...): false with *error set when it cannot
    // do `words`; an unknown action leaves *error empty.
    virtual bool actOnDevice(const std::vector<std::string>& words, std::string* said,
                             std::string* error) = 0;
    void setSkew(int64_t ms) { skewMs_ = configuredSkewMs_ = ms; }
    // The device clock ahead of the real one: the `skew` setting, moved by `clock`.
    int64_t skewMs_ = 0, configuredSkewMs_ = 0;
    int64_t jitterMs_ = 0; // the `jitter` setting, changed by `jitter`
    uint64_t jitterSeed_ = 1;
    void say(const Said& line) {
        if (report) report(line);
    }
    void setJitter(int64_t maxMs, uint64_t seed) {
        jitter_ = Jitter(maxMs, seed);
        jitterMs_ = maxMs;
        jitterSeed_ = seed;
    }
    // A time packet goes out now or, with jitter, after its delay, which the simulator's line names; a
    // packet's own content is made when it goes (so frame counters stay in order).
    void sendTimePacket(int64_t nowMs, std::function<void()> sendIt);
    void sendDue(int64_t nowMs); // the delayed packets whose time has come; at the start of each tick

  private:
    std::atomic<bool> silent_{false};
    Jitter jitter_{0, 1};
    std::deque<std::pair<int64_t, std::function<void()>>> delayed_; // the bench host's loop only
};

// The actions `field` takes, for help and usage lines.
extern const char* const kFieldActions;
// One field action line of a stand-alone simulator ("status 3 on", also "field status 3 on").
bool simulatorCommand(Simulator& sim, const std::string& line, std::string* said, std::string* error);

// Settings come from the transport element's attributes (all optional).
std::unique_ptr<Simulator> makeRqbusSimulator(const std::map<std::string, std::string>& attrs);
std::unique_ptr<Simulator> makeXaltSimulator(const std::map<std::string, std::string>& attrs);

// The field device's own clock: real GMT, milliseconds since 1970, moved on with the driver's clocks by
// `advance` (built-in simulators only: a simulator process keeps real time).
int64_t fieldClockMs();

} // namespace tmhost
