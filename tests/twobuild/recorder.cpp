/*
 * Turns what the driver does to its host into text lines and folds them into one running digest
 * and one digest per operation. install puts the callbacks into the test host's table; a callback
 * formats its arguments, passes the line to add and returns a fixed or configured answer. The
 * traffic brackets its work with beginOp and endOp, and the lines added in between form that
 * operation's digest. Calls come from the driver's worker threads too, so the maps, the list and
 * the counters share one mutex.
 */
#include "recorder.h"

#include "testhost/host_records.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace twin {

namespace {
// Not recursive: add and pointerName take it themselves, so a callback must release it before
// calling either.
std::mutex lock;
// Set during static initialisation, which runs on the main thread before main; add compares with
// it to count worker calls.
const std::thread::id mainThread = std::this_thread::get_id();
// Numbers start at 1 and entries stay for the whole run, so an address that is freed and used
// again keeps its old number.
std::map<const void*, size_t> pointers;
std::vector<RqbSubscriber*> subscriberList;
std::map<std::tuple<uint16_t, uint8_t, uint8_t>, std::pair<uint16_t, uint16_t>> objects;

// FNV-1a over the line and a closing newline, which keeps lines apart: "ab" then "c" folds
// differently from "a" then "bc".
uint64_t fnv(uint64_t h, const std::string& s) {
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return (h ^ '\n') * 1099511628211ull;
}

std::string pathText(const int32_t* devAddr) {
    if (!devAddr) return "-";
    std::string out;
    for (int32_t w : th::pathOf(devAddr))
        out += (out.empty() ? "" : ",") + std::to_string(w);
    return out;
}

// The quotes keep a string that reads null apart from a null pointer.
std::string text(const char* s) {
    return s ? "\"" + std::string(s) + "\"" : "null";
}

Recorder& rec() {
    return Recorder::get();
}

int HOST_DFT_CC trace(const int32_t* devAddr, int direction, const char* t, const char* typeName,
                      const uint8_t* frame, uint32_t length) {
    rec().add("trace " + pathText(devAddr) + " dir " + std::to_string(direction) + " " + text(t) + " type " +
              text(typeName) + " frame " + (frame ? hexOf(frame, length) : "null"));
    return 0;
}

// Both records are dumped byte for byte, so a difference in any of their fields reaches the digest
// without being named here.
int HOST_DFT_CC putValue(const ValueRecord* v, const ValueTime* t, uint16_t stateCode,
                         RqbSubscriber* context) {
    std::string line = "value ";
    line += v ? hexOf(reinterpret_cast<const uint8_t*>(v), sizeof *v) : "null";
    line += " time " + (t ? hexOf(reinterpret_cast<const uint8_t*>(t), sizeof *t) : std::string("null"));
    line += " state " + std::to_string(stateCode) + " context " + rec().pointerName(context);
    rec().add(line);
    return 0;
}

int HOST_DFT_CC subscribe(const int32_t* devAddr, uint16_t count, const SubscriptionEntry* list) {
    std::string line = "subscribe " + pathText(devAddr) + " " + std::to_string(count);
    for (uint16_t i = 0; list && i < count; ++i) {
        SubscriptionEntry e; // packed: copied out before its pointer is read
        std::memcpy(&e, &list[i], sizeof e);
        {
            std::lock_guard<std::mutex> hold(lock);
            // A subscriber is listed once, at its first appearance, so its index stays fixed for
            // subscriber(). Null entries show in the line but are not listed.
            if (e.subscriber &&
                std::find(subscriberList.begin(), subscriberList.end(), e.subscriber) == subscriberList.end())
                subscriberList.push_back(e.subscriber);
        }
        line += " [" + rec().pointerName(e.subscriber) + " " + std::to_string(e.objectClass) + " " +
                std::to_string(e.one) + " " + std::to_string(e.mode) + " " + std::to_string(e.a) + ":" +
                std::to_string(e.b) + ":" + std::to_string(e.c) + "]";
    }
    rec().add(line);
    return 0;
}

int HOST_DFT_CC portMessage(const int32_t* devAddr, int level, const char* t) {
    rec().add("port-message " + pathText(devAddr) + " " + std::to_string(level) + " " + text(t));
    return 0;
}

// The count returns in a byte, so one call gives at most 255 numbers. With 1..300 configured,
// first 1 and room for 1000, it fills 1 to 255; asked again from 256 it fills 45 more. An unknown
// class or address gives 0.
uint8_t HOST_DFT_CC enumObjects(uint16_t objectClass, uint32_t capacity, uint16_t* numbers, uint16_t a,
                                uint16_t b, uint16_t first) {
    uint32_t n = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        auto it = objects.find({objectClass, (uint8_t)a, (uint8_t)b});
        // The key holds a and b cut to 8 bits, so 259 would find the entry of 3; the range test
        // refuses it.
        if (it != objects.end() && a < 256 && b < 256 && numbers)
            for (uint32_t c = std::max<uint32_t>(first, it->second.first);
                 c <= it->second.second && n < capacity && n < 255; ++c)
                numbers[n++] = (uint16_t)c;
    }
    rec().add("enum " + std::to_string(objectClass) + " " + std::to_string(capacity) + " " +
              std::to_string(a) + ":" + std::to_string(b) + " from " + std::to_string(first) + " -> " +
              std::to_string(n));
    return (uint8_t)n;
}

int HOST_DFT_CC reserved64() {
    rec().add("reserved64");
    return 0;
}

void sink(int level, const char* t, void*) {
    rec().add("message " + std::to_string(level) + " " + text(t));
}
} // namespace

std::string hexOf(const uint8_t* bytes, size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

Recorder& Recorder::get() {
    static Recorder* r = new Recorder; // the driver's workers may report until the process ends
    return *r;
}

void Recorder::install() {
    th::Host& host = th::Host::get();
    host.setEntry(HOST_DFT_TRACE, reinterpret_cast<void*>(&trace));
    host.setEntry(HOST_DFT_RESERVED64, reinterpret_cast<void*>(&reserved64));
    host.setEntry(HOST_DFT_PUT_VALUE, reinterpret_cast<void*>(&putValue));
    host.setEntry(HOST_DFT_SUBSCRIBE, reinterpret_cast<void*>(&subscribe));
    host.setEntry(HOST_DFT_PORT_MESSAGE, reinterpret_cast<void*>(&portMessage));
    host.setEntry(HOST_DFT_ENUM_OBJECTS, reinterpret_cast<void*>(&enumObjects));
    qvsRefSetSink(&sink, nullptr);
}

// Replaces the port's onSend. A caller that needs a handler of its own must keep this one and call
// it, as Traffic::setUp does for port A.
void Recorder::watch(th::Port& port) {
    port.onSend = [this](const th::SendRec& s) {
        add("send " + std::to_string((int32_t)s.d) + " " + std::to_string(s.a) + " " + std::to_string(s.p) +
            " code " + std::to_string(s.code) + " length " + std::to_string(s.length) + " limit " +
            std::to_string(s.limit) + " data " + (s.hasData ? hexOf(s.data.data(), s.data.size()) : "null"));
    };
}

void Recorder::configure(uint16_t objectClass, uint8_t a, uint8_t b, uint16_t first, uint16_t last) {
    std::lock_guard<std::mutex> hold(lock);
    objects[{objectClass, a, b}] = {first, last};
}

// Restarts the operation's digest alone; the overall one runs on. Lines added after endOp and
// before the next beginOp reach the overall digest but no logged one.
void Recorder::beginOp(uint64_t op, const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    op_ = op;
    opName_ = name;
    opDigest_ = 1469598103934665603ull;
    if (op_ == showOp) std::printf("op %llu: %s\n", (unsigned long long)op_, name.c_str());
}

void Recorder::endOp() {
    std::lock_guard<std::mutex> hold(lock);
    if (log)
        std::fprintf(log, "%llu %016llx %s\n", (unsigned long long)op_, (unsigned long long)opDigest_,
                     opName_.c_str());
}

// Printing comes after the folding and adds nothing to it, so --show leaves the digests unchanged.
void Recorder::add(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock);
    digest_ = fnv(digest_, line);
    opDigest_ = fnv(opDigest_, line);
    ++calls_;
    if (std::this_thread::get_id() != mainThread) ++workerCalls_;
    if (op_ == showOp) std::printf("  %s\n", line.c_str());
}

uint64_t Recorder::workerCalls() {
    std::lock_guard<std::mutex> hold(lock);
    return workerCalls_;
}

RqbSubscriber* Recorder::subscriber(size_t index) {
    std::lock_guard<std::mutex> hold(lock);
    return index < subscriberList.size() ? subscriberList[index] : nullptr;
}

size_t Recorder::subscribers() {
    std::lock_guard<std::mutex> hold(lock);
    return subscriberList.size();
}

std::string Recorder::pointerName(const void* p) {
    if (!p) return "null";
    std::lock_guard<std::mutex> hold(lock);
    auto it = pointers.find(p);
    if (it == pointers.end()) it = pointers.emplace(p, pointers.size() + 1).first;
    return "#" + std::to_string(it->second);
}

} // namespace twin
