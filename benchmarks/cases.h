// The benchmark cases as a host meets them: a port with its device, the frames a station sends, and the
// floor (the same bytes walked by a plain loop that stores, publishes and traces nothing).
#pragma once

#include "bench_host.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RqbDevice;
struct XaltDevice;

namespace bench {

using Bytes = std::vector<uint8_t>;

// RqbTime: TIME frames; RqbControl: answers to controls; RqbMix: a station's stream of every kind
// (frames.cpp, stationStream).
enum class Kind { RqbStatus, RqbAnalog, XaltAnalog, XaltStatus, RqbTime, RqbControl, RqbMix };

// What the frames carry. Bench: the first cases' frames (object numbers 1.., stamps 37 ms apart, one
// sender). Station: traffic as a station sends it (frames.cpp). Worst: as Station, with every stamp of a
// frame in a minute of its own. Days: as Station, with every stamp of a frame on a day of its own.
enum class Data { Bench, Station, Worst, Days };

struct FrameCase {
    Kind kind;
    uint32_t items;  // per frame
    bool stamped;    // RQ-BUS items with a CP56Time2a stamp
    bool configured; // the host has the objects configured: they are published
    Data data = Data::Bench;
    uint32_t senders = 0;    // RQ-BUS senders interleaved; 0: the data's own (Bench 1, else 512)
    uint32_t objects = 0;    // object numbers drawn from 1..objects; 0: the data's own (Bench 1..items,
                             // else the whole range)
    uint32_t ports = 1;      // ports, each with its device, taking the frames in turn
    bool unitHeader = false; // KORVEN-IP-T messages behind the unit address header
    uint32_t controls = 0;  // RqbControl: controls configured, numbers 1..controls; the answers name the last
    bool plainHost = false; // on the reference host library built with its plain paths (QVS_PLAIN_PATHS)
    std::string name() const;
    std::string floorName() const; // cases that share the bytes share the floor
    uint32_t senderCount() const { return senders ? senders : data == Data::Bench ? 1 : 512; }
    uint32_t objectCount() const { return objects ? objects : data == Data::Bench ? items : 65535; }
};

// The station stream (Kind::RqbMix): 200 devices on the case's ports, every frame's sender one of them
// or, now and then, one outside them.
constexpr uint32_t kStreamDevices = 200;
constexpr uint32_t kStreamFrames = 1024; // the rotation
constexpr uint32_t kStreamControls = 16; // per port, numbers 1..16, which its answers name
// Items the first `frames` frames of the case carry (a frame of the stream: its items, one for a TIME
// frame or an answer; those of frames the driver rejects too).
uint64_t itemsIn(const FrameCase& c, uint64_t frames);
// The stream's make-up as one text: frames by kind, items per frame, rejected frames.
std::string streamMix(const FrameCase& c);

// The largest item count a frame holds (RQ-BUS payload of at most 256 bytes; KORVEN-IP-T fixed).
uint32_t maxItems(Kind kind, bool stamped);
// The cases of the table: 1, 10, 40 and the most items that fit, with and without stamps, configured
// and not; the same on station data (1 and the most), the worst case, and the cases that show the cost
// per item flat in sender, object and port count; KORVEN-IP-T analog blocks of 64 values, bare and
// behind the unit header, and status words. Then the short frames' cases: a TIME frame, control answers
// with 1, 1,000 and 60,000 controls, stamps on different days, the station stream on 1, 4, 16 and 64
// ports, and the stamped ones again on the plain host library.
std::vector<FrameCase> frameCases();
bool parseCase(const std::string& text, FrameCase* out); // the form name() gives
// Whether the reference host library loaded is the one the case is for: the plain build for "/plain-host"
// cases (benchmarks/plain-host builds it; LD_LIBRARY_PATH picks it), the fast one for the others.
bool onItsHostLibrary(const FrameCase& c);

constexpr uint32_t kD = 0x10;
constexpr int32_t kA = 1, kP = 2;
constexpr uint8_t kTmaA = 3, kTmaB = 7;
constexpr uint32_t kFrames = 256;         // Bench: one per packet number
constexpr uint32_t kStationFrames = 1024; // Station and Worst: every one of 512 senders twice

// The host library reference clock and a port ready for the case's frames; the value pages exist and
// the objects are configured (marked through the subscription renewal) when the case says so.
class FrameBench {
  public:
    explicit FrameBench(const FrameCase& c);
    ~FrameBench();
    const FrameCase& kase() const { return case_; }
    // One packet through TMRecv; i selects one of the case's frames (and its port).
    void recv(uint32_t i) const {
        const size_t k = i % frames_.size();
        framePorts_[k]->recv(frames_[k]);
    }
    // The same bytes, decoded by the plain loop; returns a checksum.
    uint64_t floor(uint32_t i) const;
    uint32_t itemsPerFrame() const { return case_.items; }
    RqbDevice* rqb() const;

  private:
    FrameCase case_;
    std::vector<std::unique_ptr<Tree>> trees_;
    std::vector<std::unique_ptr<Port>> ports_;
    std::vector<Bytes> frames_;
    std::vector<Port*> framePorts_;
};

// RQ-BUS building blocks.
Bytes rqbFrame(uint8_t n, uint8_t type, uint8_t cot, const Bytes& payload, uint32_t sender = 5);
Bytes cp56(uint32_t seconds, uint16_t ms);
extern const char* const kPassword;
std::unique_ptr<Tree> rqbTree(); // an RQ-BUS device's node under kTmaA:kTmaB, with kPassword

// A port with an RQ-BUS device under kTmaA:kTmaB whose host has `objects` objects (0..objects-1) of each
// class configured and marked, and (received) values for those of them that a frame can carry.
class TableBench {
  public:
    TableBench(uint32_t objects, bool received);
    ~TableBench();
    int fillStatuses(); // TMInit 5 on D,A,P,1,1
    void resubscribe(); // the renewal the worker runs on link-up
    RqbDevice* rqb() const;
    static void resubscribeOf(Port& port); // the same for the RQ-BUS device of any port

  private:
    std::unique_ptr<Tree> tree_;
    std::unique_ptr<Port> port_;
};

// A port with an RQ-BUS device with one control (number 5 at kTmaA:kTmaB:100), its worker running.
class ControlBench {
  public:
    ControlBench();
    ~ControlBench();
    // One full select/execute exchange; the two latencies in ns. false when the worker did not answer.
    bool exchange(uint32_t cmdRef, double* selectNs, double* executeNs);

  private:
    uint32_t nextPhaseUs(); // 0 .. 20 ms, a fixed pseudo-random sequence
    std::unique_ptr<Tree> tree_;
    std::unique_ptr<Port> port_;
    uint8_t answerN_ = 0;
    uint32_t phase_ = 1;
};

} // namespace bench
