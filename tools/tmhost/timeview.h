// The time view: for every time packet of every device, the device's time, the PC clock at receipt,
// the offset, what the driver decided about the PC clock and the step guard's hold-off still left.
// The bench host sees the driver only through the host interface, so the decision is read from what the
// driver reports while it takes the packet: its SYSTIME message, and a setting of the PC clock where the
// bench host keeps that clock. Offsets alone never make a decision.
#pragma once

#include "said.h"
#include "tap.h"

#include <functional>
#include <map>
#include <mutex>

namespace tmhost {

enum class ClockDecision { FirstPacket, Unstable, WithinTolerance, TooBig, Corrected, Failed, NotTaken };
const char* decisionName(ClockDecision decision); // "first-packet", ...
constexpr int kClockDecisions = 7;

struct TimeEntry {
    std::string port, device; // D,A,P and "RQ-BUS" or "KORVEN-IP-T"
    int64_t deviceMs = 0, pcMs = 0;
    int64_t runMs = 0;    // since the bench host started (steady, unlike the PC clock the driver steps)
    int64_t offsetMs = 0; // PC clock minus device time: positive when the PC is ahead
    ClockDecision decision = ClockDecision::NotTaken;
    int64_t holdOffMs = 0;  // of the step guard, at this packet; 0 when none runs
    int64_t movedMs = 0;    // how far the driver stepped the PC clock (corrected only)
    std::string cause;      // the likely cause of a large offset, when one fits
    std::string causeShown; // the same in the bench host's language
};

// A time packet of either kind: its device and time; false for any other packet.
bool timePacket(const Bytes& packet, std::string* device, int64_t* deviceMs);
// For an offset of a second or more: whole hours, 1024 weeks, one second or a few whole seconds.
std::string likelyCause(int64_t offsetMs);
Said likelyCauseSaid(int64_t offsetMs); // the same, and in the bench host's language

constexpr int64_t kStepGuardMs = 300000; // a further step of a second or more waits this long

class TimeView : public RunTap {
  public:
    explicit TimeView(std::function<void(const TimeEntry&)> show = nullptr) : show_(std::move(show)) {}
    void ports(const std::vector<PortConfig>& configs, const std::vector<std::string>& names) override;
    void receiving(size_t port, const Bytes& packet) override;
    void trace(const th::TraceRec& trace) override;
    void received(size_t port) override;
    void summary() override; // showTimeSummary

    struct Device {
        std::string port, device;
        size_t packets = 0;
        size_t decisions[kClockDecisions] = {};
        int64_t lastOffsetMs = 0, largestOffsetMs = 0, movedMs = 0;
        int64_t guardMs = 0; // PC clock before the last step of a second or more
    };
    std::vector<Device> devices() const;
    std::vector<TimeEntry> entries() const; // the most recent kMaxEntries
    static constexpr size_t kMaxEntries = 100000;

  private:
    mutable std::mutex mutex_;
    std::function<void(const TimeEntry&)> show_;
    std::vector<std::string> names_;
    bool pending_ = false;
    TimeEntry current_;
    uint32_t setCalls_ = 0;          // the driver's settings of the PC clock before this packet
    std::vector<std::string> texts_; // traced while the packet was taken
    std::map<std::string, Device> devices_;
    std::vector<TimeEntry> entries_;
};

// Shows one entry as an event "time" (text line or JSON), and the view's summary at the end of a run.
void showTimeEntry(const TimeEntry& entry);
void showTimeSummary(const TimeView& view);

} // namespace tmhost
