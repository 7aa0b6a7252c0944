// A host for tests and the bench host: the host function table, port records with their send routine,
// recorders for everything the driver hands over, object enumeration, operator commands and
// configuration trees. Every test drives the driver through it as the real host does.
#pragma once

#include "host/abi.h"
#include "qvshare/qvshare_ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace th {

typedef int(HOST_EXPORT_CC* TMInitFn)(int command, void* port, intptr_t arg);
typedef int(HOST_EXPORT_CC* TMRecvFn)(PortTarget* target, const uint8_t* packet, uint32_t length);

// The driver under test: set once, by linking (testhost_linked) or by loading a library by path.
struct Driver {
    TMInitFn init = nullptr;
    TMRecvFn recv = nullptr;
};
void setDriver(Driver driver);
const Driver& driver();
// Loads a driver library by path (LoadLibrary / dlopen); false with a reason on failure.
bool loadDriver(const std::string& path, std::string* error);

using Bytes = std::vector<uint8_t>;
using Path = std::vector<int32_t>; // a DevAddr up to (not including) its first -1

// A DevAddr of 16 words turned into a Path.
Path pathOf(const int32_t* devAddr);

struct TraceRec {
    Path addr;
    int direction; // 3 received / text, 4 sent
    std::string text;
    std::string typeName;
    Bytes frame;
};
struct ValueRec {
    ValueRecord value;
    bool hasTime;
    ValueTime time;
    uint16_t stateCode;
    RqbSubscriber* context;
};
struct SubscribeRec {
    Path addr;
    std::vector<SubscriptionEntry> entries;
};
struct PortMessageRec {
    Path addr;
    int level;
    std::string text;
};
struct EnumCall {
    uint16_t objectClass;
    uint32_t capacity;
    uint16_t a, b, first;
    uint8_t answered;
};

// The host itself: one per process, since the table's entries are plain functions.
class Host {
  public:
    static Host& get();

    // Fresh state: full table (all six entries), no objects, recorders empty, reference library reset
    // (qvsRefReset), and on POSIX the emulated machine reset too (emuReset).
    void reset();

    // ---- host function table ----
    void* table();                                    // the bytes handed to TMInit 1
    void setEntry(uint32_t offset32, void* function); // by the 32-bit layout's offset; null clears it
    void setSize(uint32_t size);                      // raw size field
    void setSizeForEnd(uint32_t offset32End);         // size covering entries up to offset32End (exclusive)
    void setSignature(uint32_t signature);
    int start(); // TMInit(1, null, table)

    // ---- objects configured in the host (dftEnumObjects answers from these) ----
    void configureObjects(uint16_t objectClass, uint8_t a, uint8_t b, const std::vector<uint16_t>& numbers);
    void clearObjects();

    // ---- recorders (thread-safe snapshots) ----
    std::vector<TraceRec> traces();
    std::vector<ValueRec> values();
    std::vector<SubscribeRec> subscriptions();
    std::vector<PortMessageRec> portMessages();
    std::vector<EnumCall> enumCalls();
    int reservedCalls(); // calls of the unnamed entry at 64, which a driver must never make
    void clearRecords(); // all recorders and the sinks' texts

    // Off: the recorders stay empty and only the hooks see what the driver hands over, so a long run
    // (the bench host) keeps no history. On by default; reset() turns it back on.
    void keepRecords(bool keep);

    // Optional hooks called inside the entries (fault injection, live display); null: none.
    std::function<void(const TraceRec&)> onTrace;
    std::function<void(const ValueRec&)> onValue;
    std::function<void(const SubscribeRec&)> onSubscribe;
    std::function<void(const PortMessageRec&)> onPortMessage;
    // Called first in every entry of the table and every port's send routine; null: none.
    std::function<void()> onEntry;

    // The sinks of the reference library, as recorded text.
    std::string errors();
    std::string infos();
    std::string debugs();

  private:
    Host();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct SendRec {
    uint32_t d, a, p;
    uint8_t code;
    Bytes data; // copy of the data (length bytes; for TMS records the 24-byte record)
    bool hasData;
    uint32_t length, limit;
};

// One host port record, the PortTarget at byte 140, with a send routine of its own. At most kMaxPorts
// exist at once (Send carries no context: each takes one of a fixed set of routines).
constexpr int kMaxPorts = 64;
class Port {
  public:
    Port(uint32_t d, int32_t a, int32_t p, uint8_t portCode = 0);
    ~Port(); // TMInit 3 if the slot still holds something
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    void* record();
    PortTarget* target();
    Path path() const; // D, A, P

    // ---- TMInit commands on this port ----
    int attach(QvtNode* node);      // 2
    int free();                     // 3
    int describe(void* fileHandle); // 4
    std::string describeText();     // 4 into an in-memory file; the bytes written
    int fill(const Path& request);  // 5, the request padded with -1 to 16 words
    int start();                    // 9
    int recv(const Bytes& packet);  // TMRecv
    int recv(const uint8_t* packet, uint32_t length);

    // ---- send routine behaviour ----
    void setFrameResult(int32_t result);        // answer to frames (ktSend); default 0
    void setLinkState(int32_t state);           // answer to the TMS link-state call; default 0
    void setTmsResult(int32_t result);          // answer to TMS records; default 0
    void setNoSend(bool none);                  // Send null in the PortTarget
    std::function<void(const SendRec&)> onSend; // called inside Send (bench host simulators)
    void keepSends(bool keep);                  // off: onSend only, nothing recorded; default on

    // ---- what Send received ----
    std::vector<SendRec> sends();
    std::vector<Bytes> frames();         // field frames (ktSend)
    std::vector<ResultRecord> results(); // TMS records
    std::vector<Bytes> userData();       // records handed to the user-data collector
    int notifies();                      // data-less calls after each packet
    int linkQueries();
    void clearSends();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Builds the HostMessage of an operator command and calls the receiver record's handler, after the
// checks a host makes (check word, complemented handler, tag). false when the record fails them.
bool command(RqbSubscriber* record, uint16_t msgCode, uint16_t a, uint16_t b, uint16_t c, uint32_t on,
             uint32_t cmdRef);

// Configuration tree builder over the reference library's nodes.
class Node {
  public:
    explicit Node(const char* name); // owns a root
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    Node& prop(const char* key, const std::string& text);
    Node& child(const char* name); // appended; owned by this tree
    QvtNode* raw() const { return node_; }
    operator QvtNode*() const { return node_; }

  private:
    Node(QvtNode* node, bool owner);
    QvtNode* node_;
    bool owner_;
    std::vector<std::unique_ptr<Node>> children_;
};

// Hex helpers for tests: "FA CE 01" <-> bytes.
Bytes hex(const std::string& text);
std::string hexText(const Bytes& bytes);

} // namespace th
