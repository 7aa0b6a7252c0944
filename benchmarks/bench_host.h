// A host for the benchmarks: a host function table whose entries only count, port records whose Send only
// counts (and can watch for field frames), and object enumeration from a number range. Nothing here
// allocates after setup, so the driver's own allocations can be counted.
#pragma once

#include "host/abi.h"
#include "qvshare/qvshare_ref.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace bench {

typedef int(HOST_EXPORT_CC* TMInitFn)(int command, void* port, intptr_t arg);
typedef int(HOST_EXPORT_CC* TMRecvFn)(PortTarget* target, const uint8_t* packet, uint32_t length);

struct Counts {
    std::atomic<uint64_t> traces{0};
    std::atomic<uint64_t> traceBytes{0}; // counted with hashing on
    std::atomic<uint64_t> values{0};
    std::atomic<uint64_t> subscribed{0}; // entries handed to dftSubscribe
    std::atomic<uint64_t> subscribeCalls{0};
    std::atomic<uint64_t> messages{0};
    std::atomic<uint64_t> enumCalls{0};
    std::atomic<uint64_t> sends{0};
    std::atomic<uint64_t> frames{0};   // field frames
    std::atomic<uint64_t> userData{0}; // user-data records
    std::atomic<uint64_t> notifies{0};
    std::atomic<uint64_t> results{0}; // TMS records
    // With hashing on: FNV-1a over everything traced, published and sent, to compare two builds' output.
    uint64_t hash = 1469598103934665603ull;
};
Counts& counts();
void clearCounts();
void setHashing(bool on); // off by default: a counting host only counts

// Objects the host has configured: numbers [first, last] of both value classes under a:b.
void configureRange(uint8_t a, uint8_t b, uint32_t first, uint32_t last);
void configureNone();

// Called inside Send for every field frame (telecontrol latency); null: none.
using FrameWatch = void (*)(const uint8_t* frame, uint32_t length);
void setFrameWatch(FrameWatch watch);
// The link state the TMS channel answers (the worker's link check).
void setLinkState(int32_t state);

// Hands the table to the driver (TMInit 1), with the host library on its fast paths; 0 accepted.
int startHost();

// One host port record with the PortTarget at its place.
class Port {
  public:
    Port(uint32_t d, int32_t a, int32_t p);
    ~Port(); // TMInit 3
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    PortTarget* target() { return reinterpret_cast<PortTarget*>(record_ + HOST_PORT_TARGET_OFFSET); }
    void* record() { return record_; }
    void* slot() { return target()->slot; }

    int attach(QvtNode* node);          // TMInit 2
    int start();                        // TMInit 9
    int fill(const int32_t* request16); // TMInit 5
    int recv(const uint8_t* packet, uint32_t length) const;
    int recv(const std::vector<uint8_t>& packet) const {
        return recv(packet.data(), (uint32_t)packet.size());
    }

  private:
    alignas(8) uint8_t record_[HOST_PORT_TARGET_OFFSET + sizeof(PortTarget) + 64] = {};
};

// A configuration tree of the reference host library, freed with the object.
class Tree {
  public:
    explicit Tree(const char* name) : root_(qvtRefNewNode(name)) {}
    ~Tree() { qvtRefFreeTree(root_); }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    QvtNode* root() const { return root_; }
    Tree& prop(const char* key, const char* text) {
        qvtRefSetProp(root_, key, text);
        return *this;
    }
    static QvtNode* child(QvtNode* parent, const char* name) { return qvtRefAddChild(parent, name); }

  private:
    QvtNode* root_;
};

// The operator's command as the host delivers it to a receiver record: HostMessage, then the handler.
void command(RqbSubscriber* record, uint16_t a, uint16_t b, uint16_t c, bool on, uint32_t cmdRef);

} // namespace bench
