// The host's side of the host function table: the table bytes, the six entries as recorders, object
// enumeration from a configured set.
#include "testhost/testhost.h"
#include "testhost/host_records.h"

#if !defined(_WIN32)
#include "platform/posix/emu.h"
#endif

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

// The fault guards catch SIGSEGV and friends themselves; AddressSanitizer has to let them install
// their handlers. Defined here, beside Host::get(), so that every program using the test host has it.
#if defined(__SANITIZE_ADDRESS__)
#define TH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TH_ASAN 1
#endif
#endif
#if defined(__linux__) && defined(TH_ASAN)
// The sanitizer's runtime looks this function up by name at startup; the attributes keep it
// exported and stop it from being dropped as unused.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "allow_user_segv_handler=1:detect_leaks=1";
}
#endif

namespace th {

namespace {
constexpr uint32_t kTableRoom32 = 256; // room for tests that claim a larger size
} // namespace

// Receives the driver's calls and keeps what they brought. The static functions go into the table
// as plain pointers without a host argument, so they find their state through Host::get(). The
// recording ones run onEntry, copy the arguments into a record, store it under the lock, and then
// run their callback with the lock released.
struct Host::Impl {
    std::mutex lock;
    // The 8 bytes of signature and size stay as they are, and the room behind them is doubled for
    // 8-byte pointers: 8 + 248 * 2 = 504 bytes.
    alignas(8) uint8_t table[8 + (kTableRoom32 - 8) * 2] = {};
    // Keyed by class, a and b. The set sorts the numbers and drops duplicates, and enumObjects
    // needs that order to start at a given number.
    std::map<std::tuple<uint16_t, uint8_t, uint8_t>, std::set<uint16_t>> objects;
    std::vector<TraceRec> traces;
    std::vector<ValueRec> values;
    std::vector<SubscribeRec> subscriptions;
    std::vector<PortMessageRec> portMessages;
    std::vector<EnumCall> enumCalls;
    int reservedCalls = 0;
    // When false, calls are no longer stored, but callbacks still run and reservedCalls still
    // counts.
    bool keep = true;

    static Host& host() { return Host::get(); }
    static Impl& self() { return *host().impl_; }
    // Runs before the lock is taken, so onEntry may use the host's own accessors.
    static void entered() {
        if (host().onEntry) host().onEntry();
    }

    static int HOST_DFT_CC trace(const int32_t* devAddr, int direction, const char* text,
                                 const char* typeName, const uint8_t* frame, uint32_t length) {
        entered();
        // Everything is copied, so the record stays good once the driver reuses its buffers. Null
        // text becomes empty.
        TraceRec rec{pathOf(devAddr), direction, text ? text : "", typeName ? typeName : "", {}};
        if (frame) rec.frame.assign(frame, frame + length);
        {
            std::lock_guard<std::mutex> hold(self().lock);
            if (self().keep) self().traces.push_back(rec);
        }
        // The lock is not recursive, so a callback that calls traces() would hang if it were still
        // held. By now the record is in the list, if records are kept.
        if (host().onTrace) host().onTrace(rec);
        return 0;
    }

    // Present because the host's table has it; a driver must never call it.
    static int HOST_DFT_CC reserved() {
        entered();
        std::lock_guard<std::mutex> hold(self().lock);
        ++self().reservedCalls;
        return 0;
    }

    static int HOST_DFT_CC putValue(const ValueRecord* value, const ValueTime* time, uint16_t stateCode,
                                    RqbSubscriber* context) {
        entered();
        ValueRec rec{};
        if (value) rec.value = *value;
        // Tells a missing time from one that is all zero.
        rec.hasTime = time != nullptr;
        if (time) rec.time = *time;
        rec.stateCode = stateCode;
        rec.context = context;
        {
            std::lock_guard<std::mutex> hold(self().lock);
            if (self().keep) self().values.push_back(rec);
        }
        if (host().onValue) host().onValue(rec);
        return 0;
    }

    static int HOST_DFT_CC subscribe(const int32_t* devAddr, uint16_t count, const SubscriptionEntry* list) {
        entered();
        SubscribeRec rec{pathOf(devAddr), {}};
        // A null list is recorded as no entries, whatever count says.
        if (list) rec.entries.assign(list, list + count);
        {
            std::lock_guard<std::mutex> hold(self().lock);
            if (self().keep) self().subscriptions.push_back(rec);
        }
        if (host().onSubscribe) host().onSubscribe(rec);
        return 0;
    }

    static int HOST_DFT_CC portMessage(const int32_t* devAddr, int level, const char* text) {
        entered();
        PortMessageRec rec{pathOf(devAddr), level, text ? text : ""};
        {
            std::lock_guard<std::mutex> hold(self().lock);
            if (self().keep) self().portMessages.push_back(rec);
        }
        if (host().onPortMessage) host().onPortMessage(rec);
        return 0;
    }

    static uint8_t HOST_DFT_CC enumObjects(uint16_t objectClass, uint32_t capacity, uint16_t* numbers,
                                           uint16_t a, uint16_t b, uint16_t first) {
        entered();
        Impl& s = self();
        std::lock_guard<std::mutex> hold(s.lock);
        uint32_t n = 0;
        // Tma parts a and b of the host's objects are bytes; larger ones name nothing configured.
        auto it = a <= 0xFF && b <= 0xFF
                      ? s.objects.find({objectClass, static_cast<uint8_t>(a), static_cast<uint8_t>(b)})
                      : s.objects.end();
        if (numbers && it != s.objects.end()) {
            // The count returned is one byte, so a call yields at most 255 numbers.
            const uint32_t limit = std::min<uint32_t>(capacity, 255);
            // Starts at the first number not below `first`: with 1, 5 and 9 configured, first 2
            // and capacity 2 give 5 and 9. A caller can go on from its last number plus one.
            for (auto number = it->second.lower_bound(first); number != it->second.end() && n < limit;
                 ++number)
                numbers[n++] = *number;
        }
        // Logged even when nothing matched, with a count of 0.
        if (s.keep) s.enumCalls.push_back({objectClass, capacity, a, b, first, static_cast<uint8_t>(n)});
        return static_cast<uint8_t>(n);
    }

    void putEntry(uint32_t offset32, void* function) { putTableEntry(table, offset32, function); }

    void freshTable() {
        // buildTable writes only the header and the six entries, so anything a test put elsewhere
        // in the table has to be wiped first.
        std::memset(table, 0, sizeof table);
        buildTable(table, {reinterpret_cast<void*>(&trace), reinterpret_cast<void*>(&reserved),
                           reinterpret_cast<void*>(&putValue), reinterpret_cast<void*>(&subscribe),
                           reinterpret_cast<void*>(&portMessage), reinterpret_cast<void*>(&enumObjects)});
    }

    void clear() {
        traces.clear();
        values.clear();
        subscriptions.clear();
        portMessages.clear();
        enumCalls.clear();
        reservedCalls = 0;
    }
};

Host& Host::get() {
    static Host* host = new Host; // entries may still be called by worker threads at exit
    return *host;
}

Host::Host() : impl_(new Impl) {
    impl_->freshTable();
}

// The callbacks are changed without the lock, so no driver thread may be inside an entry during a
// reset. The table is rebuilt in place, and a pointer from table() stays valid.
void Host::reset() {
    onTrace = nullptr;
    onValue = nullptr;
    onSubscribe = nullptr;
    onPortMessage = nullptr;
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->keep = true;
        impl_->freshTable();
        impl_->objects.clear();
        impl_->clear();
    }
    qvsRefReset();
#if !defined(_WIN32)
    emuReset();
#endif
}

void Host::keepRecords(bool keep) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->keep = keep;
}

void* Host::table() {
    return impl_->table;
}

void Host::setEntry(uint32_t offset32, void* function) {
    // Ignores offsets inside the 8-byte header and those where a whole pointer would not fit the
    // table's room.
    if (offset32 < 8 || hostDftEntryPos(offset32) + sizeof(void*) > sizeof impl_->table) return;
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->putEntry(offset32, function);
}

void Host::setSize(uint32_t size) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    std::memcpy(impl_->table + 4, &size, 4);
}

// Translates an end given in the 32-bit layout to this build's. Ends below 8 fall inside the
// header, which is the same in both, and pass unchanged.
void Host::setSizeForEnd(uint32_t offset32End) {
    setSize(offset32End < 8 ? offset32End : static_cast<uint32_t>(hostDftEntryPos(offset32End)));
}

void Host::setSignature(uint32_t signature) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    std::memcpy(impl_->table, &signature, 4);
}

int Host::start() {
    return driver().init(1, nullptr, reinterpret_cast<intptr_t>(table()));
}

void Host::configureObjects(uint16_t objectClass, uint8_t a, uint8_t b,
                            const std::vector<uint16_t>& numbers) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    // Adds to the numbers already there for the same key; clearObjects or reset removes them.
    impl_->objects[{objectClass, a, b}].insert(numbers.begin(), numbers.end());
}

void Host::clearObjects() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->objects.clear();
}

std::vector<TraceRec> Host::traces() {
    // The caller gets a copy made under the lock and can walk it while driver threads go on adding
    // records. The other record getters work alike.
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->traces;
}

std::vector<ValueRec> Host::values() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->values;
}

std::vector<SubscribeRec> Host::subscriptions() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->subscriptions;
}

std::vector<PortMessageRec> Host::portMessages() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->portMessages;
}

std::vector<EnumCall> Host::enumCalls() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->enumCalls;
}

int Host::reservedCalls() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->reservedCalls;
}

void Host::clearRecords() {
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->clear();
    }
    qvsRefSinkClear();
}

namespace {
std::string sinkText(int level) {
    // The first call, without a buffer, only asks for the length.
    std::string text(qvsRefSinkCopy(level, nullptr, 0), '\0');
    for (;;) {
        // The extra byte is the string's own place for the NUL. If 10 characters were expected and
        // 14 are there now, the string grows to 14 and the copy is repeated; if there are fewer,
        // it shrinks to fit.
        const size_t n = qvsRefSinkCopy(level, text.data(), text.size() + 1);
        if (n <= text.size()) {
            text.resize(n);
            return text;
        }
        text.resize(n); // grew meanwhile
    }
}
} // namespace

std::string Host::errors() {
    return sinkText(QVS_SINK_ERROR);
}
std::string Host::infos() {
    return sinkText(QVS_SINK_INFO);
}
std::string Host::debugs() {
    return sinkText(QVS_SINK_DEBUG);
}

} // namespace th
