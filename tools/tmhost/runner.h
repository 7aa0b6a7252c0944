// Runs a station: loads the driver, plays the host for every port, pumps packets between the driver and
// the field, carries out operator commands and shows everything the driver does as it happens. It keeps
// no history: only counters, the last value of each object, the controls the driver subscribed and the
// operator's commands, so memory stays flat however much the field sends.
#pragma once

#include "station.h"
#include "tap.h"
#include "transport.h"

#include "testhost/testhost.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tmhost {

// The bench host's clock for its watchdogs: real time plus whatever `advance` moved it on.
class BenchClock {
  public:
    int64_t nowMs() const;
    void advance(int64_t ms) { offsetMs_ += ms; }

  private:
    int64_t offsetMs_ = 0;
};

constexpr int64_t kResultTimeoutMs = 20000; // an operator command without a result record by then
constexpr const char* kNoResultExpected = "no result expected"; // a command the driver ends silently

class Runner {
  public:
    ~Runner();
    // Loads the driver from driverPath and brings every port up (TMInit 1, 2 for each device node, 9).
    bool setUp(const Station& station, const std::string& driverPath, std::string* error);
    // One pass of the host's loop: field packets to the driver, watchdogs.
    void step();
    void runFor(int milliseconds);
    // Hands one packet to port `index` as the host's receiving thread does.
    void deliver(size_t index, const Bytes& packet);
    // control A:B:C on|off [ref] | describe | fill PATH | values | link D,A,P STATE | filter [WHAT...] |
    // advance N | wait N | help | quit
    bool execute(const std::string& command, bool* quit, std::string* error);
    // field D,A,P ACTION ...: the one way in for a field action (prompt, --exec, standard input, the web
    // console): true with the simulator's line, which is also shown, in *said; false with the reason.
    bool field(const std::string& line, std::string* said, std::string* error);
    void showTree();
    void showValues();
    void showSummary();
    void tearDown();
    // Recorders and views that see every packet, trace and value of the run; attached before setUp.
    void addTap(RunTap* tap) { taps_.push_back(tap); }
    // decode: analysis of a capture, never a run whose clock a user could allow to be set.
    void decoding() { decoding_ = true; }
    BenchClock& clock() { return clock_; }
    // Run at every pass of the host's loop, on this thread (the web console's requests); never nested.
    void setStepHook(std::function<void()> hook) { stepHook_ = std::move(hook); }
    int failedAttaches() const { return failedAttaches_; }
    bool stationError() const { return stationError_; } // setUp failed on what the station file says

  private:
    struct Command {
        uint32_t a, b, c, ref;
        bool on;
        bool additional; // a single command frame: the driver ends it without a result record
        int64_t sentMs;
        uint64_t packetsAtSend;
        std::string outcome;       // empty while it waits
        std::string lockedBy;      // the earlier command whose lock-out still held when this one went out
        std::string lockedByShown; // the same in the bench host's language
    };
    struct PortRun {
        size_t index = 0;
        PortConfig config;
        std::string name; // D,A,P
        std::unique_ptr<th::Port> port;
        std::unique_ptr<Transport> transport;
        std::vector<std::unique_ptr<th::Node>> nodes;
        // under Runner::mutex_
        uint64_t framesIn = 0, framesOut = 0, badChecks = 0;
        int64_t lastPacketMs = 0;
        bool silent = false;
        std::vector<Command> commands;
        bool collecting = false;
        std::vector<th::Bytes> userData;
    };
    // givenRef: the operator's reference, or -1 for none given.
    bool sendCommand(uint32_t a, uint32_t b, uint32_t c, bool on, int64_t givenRef, std::string* error);
    void showNodeData(PortRun& run, const th::Path& path);
    void onSend(PortRun& run, const th::SendRec& send);
    void onTrace(const th::TraceRec& trace);
    void onValue(const th::ValueRec& value);
    void onSubscribe(const th::SubscribeRec& subscription);
    void watch();
    PortRun* portOf(const th::Path& addr);
    PortRun* portOfObject(uint16_t objectClass, uint32_t a, uint32_t b, uint32_t c);
    void received(size_t index, const Bytes& packet);

    std::vector<std::unique_ptr<PortRun>> ports_;
    std::mutex mutex_; // what the driver's threads report into
    struct Control {
        RqbSubscriber* subscriber;
        PortRun* run;
        bool additional;
    };
    // a, b, c of each control -> the receiver record that subscribed it, its port and its kind
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, Control> controls_;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, th::ValueRec> lastValues_; // a, b, c, kind
    std::set<std::tuple<uint16_t, uint32_t, uint32_t, uint32_t>> receivedObjects_;
    BenchClock clock_;
    uint32_t nextRef_ = 1000;
    int failedAttaches_ = 0;
    bool up_ = false;
    bool stationError_ = false;
    bool decoding_ = false;
    std::vector<RunTap*> taps_;
    std::function<void()> stepHook_;
    bool inStepHook_ = false;
};

// "16,1,1" or "16,1,1,0,65535": a node address as the tree lines show it.
bool parsePath(const std::string& text, th::Path* path);

// The driver beside the running executable: librqbdrv.so, or rqbdrv.dll in the Windows build.
std::string defaultDriverPath(const char* argv0);

} // namespace tmhost
