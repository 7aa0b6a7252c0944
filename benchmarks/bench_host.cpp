// The counting host of the benchmarks.
#include "bench_host.h"

#include "testhost/host_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The driver's two entry points. startHost and Port reach the driver through these and through
// nothing else.
extern "C" int HOST_EXPORT_CC TMInit(int command, void* port, intptr_t arg);
extern "C" int HOST_EXPORT_CC TMRecv(PortTarget* target, const uint8_t* packet, uint32_t length);

namespace bench {
namespace {

Counts theCounts;
// A plain bool, read inside the host's entries: set it while no driver thread is calling into the
// host.
bool hashing = false;
const bool dumping = std::getenv("BENCH_DUMP") != nullptr; // with hashing: every trace, value and send

// One writer at a time per counter in these benchmarks: a plain increment, no locked instruction, so the
// host's own cost stays out of the figures.
void bump(std::atomic<uint64_t>& counter, uint64_t n = 1) {
    counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// Carries the running hash on byte by byte, so the order of calls matters, while the cut between
// two calls leaves no mark: "ab" then "c" ends at the same hash as "a" then "bc".
void mix(const void* data, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
        theCounts.hash = (theCounts.hash ^ bytes[i]) * 1099511628211ull;
}
// Stored with release and loaded with acquire, so a sending thread that sees the watch also sees
// what was written before it was set.
std::atomic<FrameWatch> frameWatch{nullptr};
std::atomic<int32_t> linkState{0};
struct Range {
    // While this is false enumObjects answers 0, whatever the other fields hold.
    bool any = false;
    uint8_t a = 0, b = 0;
    uint32_t first = 0, last = 0;
} range;

// Everything past the first 8 bytes gets twice its 32-bit size, plus 64 bytes to spare.
alignas(8) uint8_t table[8 + (th::kTableEnd32 - 8) * 2 + 64];

// Digests kept out of line: the entries themselves stay a counter and a test.
__attribute__((noinline)) void hashTrace(const int32_t* devAddr, int direction, const char* text,
                                         const char* typeName, const uint8_t* frame, uint32_t length) {
    if (dumping) std::printf("trace %d %s | %s\n", direction, text ? text : "-", typeName ? typeName : "-");
    if (text) bump(theCounts.traceBytes, std::strlen(text));
    // Reads 16 words with no test for null, so every trace must bring a full device address when
    // hashing is on.
    mix(devAddr, 16 * sizeof(int32_t));
    mix(&direction, sizeof direction);
    // The terminating zero goes in as well. It marks where the text ends, so moving a character
    // from the text to the type name changes the hash.
    if (text) mix(text, std::strlen(text) + 1);
    if (typeName) mix(typeName, std::strlen(typeName) + 1);
    if (frame) mix(frame, length);
}

__attribute__((noinline)) void hashValue(const ValueRecord* value, const ValueTime* time, uint16_t stateCode,
                                         RqbSubscriber* context) {
    if (dumping) {
        const uint8_t* v = reinterpret_cast<const uint8_t*>(value);
        std::printf("value");
        for (size_t i = 0; i < sizeof *value; ++i)
            std::printf(" %02X", v[i]);
        if (time) std::printf(" time %u %u %u", time->time, time->ms, time->flags);
        std::printf(" state %04X\n", stateCode);
    }
    // Hashed as raw bytes, so two builds agree only if the whole record agrees, fields nobody
    // prints included.
    mix(value, sizeof *value);
    if (time) mix(time, sizeof *time);
    mix(&stateCode, sizeof stateCode);
    const bool withContext = context != nullptr; // an address: differs from run to run
    mix(&withContext, sizeof withContext);
}

int HOST_DFT_CC trace(const int32_t* devAddr, int direction, const char* text, const char* typeName,
                      const uint8_t* frame, uint32_t length) {
    bump(theCounts.traces);
    if (hashing) hashTrace(devAddr, direction, text, typeName, frame, length);
    return 0;
}

int HOST_DFT_CC reserved() {
    return 0;
}

int HOST_DFT_CC putValue(const ValueRecord* value, const ValueTime* time, uint16_t stateCode,
                         RqbSubscriber* context) {
    bump(theCounts.values);
    if (hashing) hashValue(value, time, stateCode, context);
    return 0;
}

int HOST_DFT_CC subscribe(const int32_t*, uint16_t count, const SubscriptionEntry* list) {
    // Only the digest needs the list. The counters below take the call and its count even when the
    // list is null.
    if (hashing && list) mix(list, count * sizeof *list);
    bump(theCounts.subscribeCalls);
    bump(theCounts.subscribed, count);
    return 0;
}

int HOST_DFT_CC portMessage(const int32_t*, int level, const char* text) {
    bump(theCounts.messages);
    if (hashing) {
        mix(&level, sizeof level);
        if (text) mix(text, std::strlen(text) + 1);
    }
    return 0;
}

// Answers one page of numbers from `first` upwards. With the range 1..65535, first 1 and capacity
// 300 it writes 1..255 and returns 255; a call with first 256 goes on from there.
uint8_t HOST_DFT_CC enumObjects(uint16_t objectClass, uint32_t capacity, uint16_t* numbers, uint16_t a,
                                uint16_t b, uint16_t first) {
    bump(theCounts.enumCalls);
    if (!numbers || !range.any || a != range.a || b != range.b) return 0;
    if (objectClass != HOST_CLASS_STATUS && objectClass != HOST_CLASS_ANALOG) return 0;
    uint32_t n = 0;
    // The result is a uint8_t: 256 numbers would come back as 0 and read as none.
    const uint32_t limit = capacity < 255 ? capacity : 255;
    // The loop counter is 32 bits wide, so a range ending at 65535 ends the loop; a 16-bit one
    // would wrap to 0 and go on.
    for (uint32_t number = first < range.first ? range.first : first; number <= range.last && n < limit;
         ++number)
        numbers[n++] = (uint16_t)number;
    return (uint8_t)n;
}

__attribute__((noinline)) void hashSend(uint32_t d, const void* data, uint32_t length) {
    if (dumping) {
        std::printf("send %d", (int)d);
        for (uint32_t i = 0; i < length; ++i)
            std::printf(" %02X", static_cast<const uint8_t*>(data)[i]);
        std::printf("\n");
    }
    mix(data, length);
}

// Sorts each call by destination and by whether it carries data. The order of the tests matters:
// TMS first, then user data, then the empty notify, and what is left is a field frame.
int32_t HOST_SEND_CC send(uint32_t d, uint32_t, uint32_t, uint8_t, const void* data, uint32_t length,
                          uint32_t) {
    bump(theCounts.sends);
    if (d == HOST_SEND_TMS) {
        // A TMS call without data is a question about the link. It counts as a send but not as a
        // result.
        if (!data) return linkState.load(std::memory_order_relaxed);
        bump(theCounts.results);
        return 0;
    }
    // Stands after the TMS branch and before the others, so user data and field frames enter the
    // digest and TMS records never do.
    if (hashing && data) hashSend(d, data, length);
    if (d == HOST_SEND_USERDATA) {
        bump(theCounts.userData);
        return 0;
    }
    if (!data) {
        bump(theCounts.notifies);
        return 0;
    }
    bump(theCounts.frames);
    // Loaded once into a local, so a watch cleared at this moment cannot turn the call into one
    // through null.
    if (FrameWatch watch = frameWatch.load(std::memory_order_acquire))
        watch(static_cast<const uint8_t*>(data), length);
    return 0;
}

} // namespace

Counts& counts() {
    return theCounts;
}

void clearCounts() {
    for (std::atomic<uint64_t>* c :
         {&theCounts.traces, &theCounts.traceBytes, &theCounts.values, &theCounts.subscribed,
          &theCounts.subscribeCalls, &theCounts.messages, &theCounts.enumCalls, &theCounts.sends,
          &theCounts.frames, &theCounts.userData, &theCounts.notifies, &theCounts.results})
        c->store(0);
    // Back to the starting value, not to 0, so that two runs cleared at the same point can be
    // compared.
    theCounts.hash = 1469598103934665603ull;
}

void setHashing(bool on) {
    hashing = on;
}

void configureRange(uint8_t a, uint8_t b, uint32_t first, uint32_t last) {
    range = {true, a, b, first, last};
}

void configureNone() {
    range = {};
}

void setFrameWatch(FrameWatch watch) {
    frameWatch.store(watch, std::memory_order_release);
}

void setLinkState(int32_t state) {
    linkState.store(state);
}

// Every bench constructor calls this again, so the static table is wiped and filled afresh each
// time, and the driver gets the same address.
int startHost() {
    std::memset(table, 0, sizeof table);
    th::buildTable(table, {reinterpret_cast<void*>(&trace), reinterpret_cast<void*>(&reserved),
                           reinterpret_cast<void*>(&putValue), reinterpret_cast<void*>(&subscribe),
                           reinterpret_cast<void*>(&portMessage), reinterpret_cast<void*>(&enumObjects)});
    qvsIF_LANG = 1;
    qvsRefSetPlain(0); // the fast paths (the plain build has no others)
    return TMInit(1, nullptr, reinterpret_cast<intptr_t>(table));
}

// record_ is zeroed by its initializer, so the slot is null until the driver attaches something.
Port::Port(uint32_t d, int32_t a, int32_t p) {
    PortTarget* t = target();
    t->D = d;
    t->A = a;
    t->P = p;
    t->Send = send;
}

Port::~Port() {
    // A port that was never attached, or whose attach left no slot, has nothing to give back.
    if (target()->slot) TMInit(3, record_, 0);
}

int Port::attach(QvtNode* node) {
    return TMInit(2, record_, reinterpret_cast<intptr_t>(node));
}

int Port::start() {
    return TMInit(9, record_, 0);
}

int Port::fill(const int32_t* request16) {
    return TMInit(5, record_, reinterpret_cast<intptr_t>(request16));
}

// Const towards the caller only: the driver gets the target writable.
int Port::recv(const uint8_t* packet, uint32_t length) const {
    return TMRecv(
        const_cast<PortTarget*>(reinterpret_cast<const PortTarget*>(record_ + HOST_PORT_TARGET_OFFSET)),
        packet, length);
}

void command(RqbSubscriber* record, uint16_t a, uint16_t b, uint16_t c, bool on, uint32_t cmdRef) {
    // The message lives on this stack frame, so it is valid only while the handler runs. The
    // handler runs on the caller's thread.
    uint8_t message[HOST_MSG_SIZE];
    th::buildHostMessage(message, 1024, a, b, c, on ? 1 : 0, cmdRef);
    record->handler(record, message);
}

} // namespace bench
