// Frames through TMRecv of a driver loaded by path, timed the same way for both builds: a host whose
// entries only count, 256 frames per case (one per packet number) received once before timing, then
// repeated runs of at least the minimum time; the fastest run gives the time per item. Then the attach of
// a device with 1,000, 65,536 and 300,000 controls, per control.
//
//   rqb_timing DRIVER [--min-time S] [--repetitions N] [--filter TEXT]
// One line per case: "case NAME ns/item X published/frame P".
#include "testhost/host_records.h"
#include "testhost/testhost.h"

#include "host/qvs.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using th::Bytes;

constexpr uint32_t kD = 0x10;
constexpr int32_t kA = 1, kP = 2;
constexpr uint32_t kFrames = 256;
constexpr uint32_t kStampBase = 1766000000; // 2025-12-17 19:33:20 GMT
const char* const kPassword = "bench-secret";
constexpr uint32_t kCheckMask = 0x5A3C96E1u;

// The order is that of the kinds table in Case::name, which is indexed by the value.
enum class Kind { Status, Analog, XaltAnalog, XaltStatus };

// One line of the output. The name, such as "rqb-status/40/stamp/published", is also what --filter
// searches, so changing its form breaks filters and comparisons with earlier results.
struct Case {
    Kind kind;
    uint32_t items;
    bool stamped;
    bool configured;
    bool rqb() const { return kind == Kind::Status || kind == Kind::Analog; }
    std::string name() const {
        static const char* const kinds[] = {"rqb-status", "rqb-analog", "xalt-analog", "xalt-status"};
        std::string n = kinds[(int)kind];
        n += "/" + std::to_string(items);
        if (rqb()) n += stamped ? "/stamp" : "/plain";
        return n + (configured ? "/published" : "/unconfigured");
    }
};

// 1, 10, 40 and the most items an RQ-BUS frame holds (256 payload bytes), with and without stamps,
// published and not; KORVEN-IP-T analog blocks of 64 values and status words of 32.
std::vector<Case> cases() {
    std::vector<Case> out;
    for (Kind kind : {Kind::Status, Kind::Analog})
        for (bool stamped : {false, true}) {
            // Bytes per item: 3 for a status, 7 for an analog, 7 more with a stamp. That gives 85
            // and 36 items plain, 25 and 18 stamped.
            const uint32_t most = 256 / ((kind == Kind::Status ? 3 : 7) + (stamped ? 7 : 0));
            for (uint32_t items : {1u, 10u, 40u, most}) {
                // Sizes that do not fit the frame are left out, so 40 items remain only for plain
                // statuses.
                if (items > most || (items == 40 && most == 40)) continue;
                for (bool configured : {true, false})
                    out.push_back({kind, items, stamped, configured});
            }
        }
    for (Kind kind : {Kind::XaltAnalog, Kind::XaltStatus})
        for (bool configured : {true, false})
            out.push_back({kind, kind == Kind::XaltAnalog ? 64u : 32u, false, configured});
    return out;
}

// ---- the counting host ------------------------------------------------------------------------------
std::atomic<uint64_t> published{0}, subscribeCalls{0};
uint32_t configuredLast = 0; // objects 1..configuredLast of both classes under 3:7

int HOST_DFT_CC countTrace(const int32_t*, int, const char*, const char*, const uint8_t*, uint32_t) {
    return 0;
}
// Relaxed order is enough, as only the total matters, and it keeps the host's share of the
// measured time small.
int HOST_DFT_CC countValue(const ValueRecord*, const ValueTime*, uint16_t, RqbSubscriber*) {
    published.fetch_add(1, std::memory_order_relaxed);
    return 0;
}
int HOST_DFT_CC countSubscribe(const int32_t*, uint16_t, const SubscriptionEntry*) {
    subscribeCalls.fetch_add(1);
    return 0;
}
int HOST_DFT_CC countMessage(const int32_t*, int, const char*) {
    return 0;
}
// Lists from `first` upwards, so a caller can continue after a full answer. The count returns in
// one byte, hence the stop at 255 even with a larger capacity. With configuredLast 85 and first 0
// it gives 1..85; an address other than 3:7 gives none.
uint8_t HOST_DFT_CC enumObjects(uint16_t, uint32_t capacity, uint16_t* numbers, uint16_t a, uint16_t b,
                                uint16_t first) {
    uint32_t n = 0;
    if (a == 3 && b == 7)
        for (uint32_t c = first < 1 ? 1 : first; c <= configuredLast && n < capacity && n < 255; ++c)
            numbers[n++] = (uint16_t)c;
    return (uint8_t)n;
}
int HOST_DFT_CC reserved() {
    return 0;
}

std::atomic<int32_t> linkState{0};
// A call to the TMS channel without data is answered with linkState; everything else gets 0.
// Setting linkState to 1 is how timeCase brings the link up.
int32_t HOST_SEND_CC countSend(uint32_t d, uint32_t, uint32_t, uint8_t, const void* data, uint32_t,
                               uint32_t) {
    return d == HOST_SEND_TMS && !data ? linkState.load() : 0;
}

// A host port record whose Send only answers.
struct Port {
    // The record is zeroed, so slot is null until the driver fills it. The alignment, with the
    // offset of 144 in 64-bit builds, keeps the descriptor's pointers aligned.
    alignas(8) uint8_t record[HOST_PORT_TARGET_OFFSET + sizeof(PortTarget)] = {};
    Port() {
        PortTarget* t = target();
        t->D = kD;
        t->A = kA;
        t->P = kP;
        t->Send = &countSend;
    }
    // Only an attached device is detached; after a refused attach slot is null and there is
    // nothing to undo.
    ~Port() {
        if (target()->slot) th::driver().init(3, record, 0);
    }
    PortTarget* target() { return reinterpret_cast<PortTarget*>(record + HOST_PORT_TARGET_OFFSET); }
    int attach(QvtNode* node) { return th::driver().init(2, record, reinterpret_cast<intptr_t>(node)); }
    int start() { return th::driver().init(9, record, 0); }
    void recv(const Bytes& f) { th::driver().recv(target(), f.data(), (uint32_t)f.size()); }
};

// ---- frames ------------------------------------------------------------------------------------------
void putLe(Bytes& out, uint32_t v, int bytes) {
    // Low byte first: 0x1234 in 2 bytes becomes 34 12.
    for (int i = 0; i < bytes; ++i)
        out.push_back((uint8_t)(v >> (8 * i)));
}

// Seven bytes: milliseconds within the minute in two, then minute, hour, day, month and two-digit
// year. Second 20 with 37 ms gives 20037; the largest, 59999, still fits 16 bits.
Bytes cp56(uint32_t seconds, uint16_t ms) {
    int year, month, day, hour, minute, second;
    parse_uxtime(seconds, &year, &month, &day, &hour, &minute, &second);
    Bytes out;
    putLe(out, (uint32_t)(second * 1000 + ms % 1000), 2);
    for (int v : {minute, hour, day, month, year % 100})
        out.push_back((uint8_t)v);
    return out;
}

// Frame number n of a case. The contents vary with n, so that consecutive frames never carry the
// same values. An RQ-BUS frame is 9 header bytes, the items and a 4-byte check: 40 plain statuses
// make 9 + 120 + 4 = 133 bytes.
Bytes frame(const Case& c, uint8_t n) {
    Bytes m;
    if (c.kind == Kind::XaltStatus) {
        m = {'D', ' ', 0x00, 0x00, 0x08};
        putLe(m, 0x5A5A5A5Au ^ n, 4);
        return m;
    }
    if (c.kind == Kind::XaltAnalog) {
        m = {'H', 0x00, 0x00, 0x80, (uint8_t)(2 * c.items)};
        // With 64 items and n up to 255 the values run from -3000 to 3555, within 16 bits signed.
        for (uint32_t i = 0; i < c.items; ++i)
            putLe(m, (uint16_t)(int16_t)(100 * (int)i - 3000 + n), 2);
        return m;
    }
    Bytes f{0xFA, 0xCE, 0x05, 0x00, 0x00, 0x00, n, (uint8_t)(c.kind == Kind::Analog ? 1 : 2), 3};
    for (uint32_t i = 0; i < c.items; ++i) {
        // Numbers start at 1, as in enumObjects, so with configuredLast equal to the item count
        // every item of the frame has a configured object.
        putLe(f, i + 1, 2);
        // Neighbouring items differ, and each status flips with every frame, also from frame 255
        // back to frame 0.
        uint8_t q = c.kind == Kind::Status ? (uint8_t)((i + n) & 1) : 0;
        if (c.stamped) q |= 0x08;
        f.push_back(q);
        if (c.kind == Kind::Analog) {
            const float value = 100.0f + 1.25f * (float)i + 0.001f * (float)n;
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            putLe(f, bits, 4);
        }
        if (c.stamped) {
            const uint32_t offsetMs = i * 37; // a burst of items 37 ms apart
            // Each frame is one second later than the one before: item 10 of frame 3 is stamped
            // base + 3 s and 370 ms.
            const Bytes s = cp56(kStampBase + n + offsetMs / 1000, (uint16_t)(offsetMs % 1000));
            f.insert(f.end(), s.begin(), s.end());
        }
    }
    static const uint32_t passwCrc = qvsCrc32(kPassword, (uint32_t)std::strlen(kPassword));
    // The check covers all bytes before it, so it has to be appended last. The password's CRC is
    // the same for every frame and is computed once.
    putLe(f, qvsCrc32(f.data(), (uint32_t)f.size()) ^ passwCrc ^ kCheckMask, 4);
    return f;
}

// For RQ-BUS the tree is the same whether the case is published or not: its objects come from the
// host's enumeration. For XALT the child nodes configure the items, so an unconfigured case simply
// has none.
std::unique_ptr<th::Node> tree(const Case& c) {
    if (c.rqb()) {
        auto t = std::make_unique<th::Node>("TMO_QRBUS");
        t->prop("qrbBaseTma", "3:7").prop("qrbPassw", kPassword).prop("rqbTcorCorrTime", "-");
        return t;
    }
    auto t = std::make_unique<th::Node>("TMO_XALT");
    t->prop("xaltCorrTime", "-");
    for (uint32_t i = 0; c.configured && i < c.items; ++i) {
        if (c.kind == Kind::XaltAnalog)
            t->child("xaltAnalog")
                .prop("xaltAnalogBlk", "0")
                .prop("xaltAnalogIdx", std::to_string(i))
                .prop("xaltAnalogTma", "3:7:" + std::to_string(200 + i));
        else
            t->child("xaltStatus")
                .prop("xaltStatusIdx", std::to_string(i))
                .prop("xaltStatusTma", "3:7:" + std::to_string(300 + i));
    }
    return t;
}

// ---- timing ------------------------------------------------------------------------------------------
double nowNs() {
    return (double)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Attaches a device, waits for its subscriptions where the case needs them, then times the frames.
// The tree is declared before the port, so the port is destroyed and the device detached while the
// tree still exists. False means the case could not be set up and printed no result.
bool timeCase(const Case& c, double minTime, int repetitions) {
    auto t = tree(c);
    Port port;
    if (port.attach(*t) != 0) return false;
    if (c.rqb() && c.configured) {
        // The host's objects are marked configured by the renewal the worker runs at link-up.
        configuredLast = c.items;
        // Cleared before the start: a count left by the previous case would end the wait below at
        // once.
        subscribeCalls = 0;
        linkState = 1;
        port.start();
        // After 10 s without a subscription the case fails instead of hanging the whole run.
        const double deadline = nowNs() + 10e9;
        while (subscribeCalls.load() == 0 && nowNs() < deadline)
            std::this_thread::yield();
        configuredLast = 0;
        if (subscribeCalls.load() == 0) {
            std::fprintf(stderr, "%s: the worker made no subscription\n", c.name().c_str());
            return false;
        }
    }
    // Built beforehand, so that stamps, CRCs and allocations of the frames stay out of the
    // measured time.
    std::vector<Bytes> frames;
    for (uint32_t n = 0; n < kFrames; ++n)
        frames.push_back(frame(c, (uint8_t)n));
    for (const Bytes& f : frames) // the value pages come into being here
        port.recv(f);
    double best = 0;
    uint64_t publishedPerRun = 0, framesPerRun = 0;
    for (int r = 0; r < repetitions; ++r) {
        published = 0;
        uint64_t sent = 0;
        const double start = nowNs();
        double elapsed = 0;
        // The clock is read once per pass of 256 frames, which keeps its cost per item low. At
        // least one full pass runs, even with a minimum time of 0.
        do {
            for (const Bytes& f : frames)
                port.recv(f);
            sent += kFrames;
            elapsed = nowNs() - start;
        } while (elapsed < minTime * 1e9);
        // For example, 1,000 passes of 64 items are 16,384,000 items; in 0.3 s that is 18.31 ns
        // each.
        const double perItem = elapsed / (double)(sent * c.items);
        if (r == 0 || perItem < best) best = perItem;
        // Taken from the last repetition, not the fastest; dividing by that run's own frames makes
        // runs of different length comparable.
        publishedPerRun = published.load();
        framesPerRun = sent;
    }
    std::printf("case %s ns/item %.2f published/frame %.2f\n", c.name().c_str(), best,
                (double)publishedPerRun / (double)framesPerRun);
    return true;
}

// TMInit 2 of an RQ-BUS device with `controls` controls, numbers 0..65535 over and over (all but the first
// 65,536 are duplicates), the tree built once; the fastest of the repetitions, per control.
bool timeAttach(uint32_t controls, int repetitions) {
    auto t = tree(Case{Kind::Status, 0, false, false});
    th::Node& group = t->child("TMO_QRB_CTRLS");
    // Control 65,536 gets number 0 again. The last part of the address runs over 1..65535 and is
    // never 0, so it wraps one control earlier: control 65,535 is back at 1.
    for (uint32_t i = 0; i < controls; ++i)
        group.child("TMO_QRB_CTRL")
            .prop("qrbCtlNum", std::to_string(i & 0xFFFF))
            .prop("qrbCtlTma", std::to_string(i % 65535 + 1));
    double best = 0;
    for (int r = 0; r < repetitions; ++r) {
        // Every repetition attaches to a fresh record. Its detach, in the reset below, comes after
        // the clock has been read and is not part of the figure.
        auto port = std::make_unique<Port>();
        const double start = nowNs();
        const int result = port->attach(*t);
        const double elapsed = nowNs() - start;
        if (result != 0 || !port->target()->slot) {
            std::fprintf(stderr, "rqb-attach-controls/%u: the device was not attached\n", controls);
            return false;
        }
        port.reset();
        if (r == 0 || elapsed < best) best = elapsed;
    }
    std::printf("case rqb-attach-controls/%u ns/item %.2f published/frame 0.00\n", controls,
                best / (double)controls);
    return true;
}

} // namespace

// Loads the driver, gives it the counting host and runs the cases that match the filter. Returns 2
// for a missing driver path, 1 when loading, start or a case fails, otherwise 0.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DRIVER [--min-time S] [--repetitions N] [--filter TEXT]\n", argv[0]);
        return 2;
    }
    double minTime = 0.3;
    int repetitions = 3;
    std::string filter;
    // Options come in pairs. An unknown option is skipped with its value, and a last option
    // without a value is ignored.
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--min-time") == 0)
            minTime = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--repetitions") == 0)
            repetitions = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--filter") == 0)
            filter = argv[i + 1];
    }
    std::string error;
    if (!th::loadDriver(argv[1], &error)) {
        std::fprintf(stderr, "rqb_timing: %s\n", error.c_str());
        return 1;
    }
    th::Host& host = th::Host::get();
    // The entries are replaced between reset and start, so the driver sees the counting functions
    // from its first call on.
    host.reset();
    host.setEntry(HOST_DFT_TRACE, reinterpret_cast<void*>(&countTrace));
    host.setEntry(HOST_DFT_RESERVED64, reinterpret_cast<void*>(&reserved));
    host.setEntry(HOST_DFT_PUT_VALUE, reinterpret_cast<void*>(&countValue));
    host.setEntry(HOST_DFT_SUBSCRIBE, reinterpret_cast<void*>(&countSubscribe));
    host.setEntry(HOST_DFT_PORT_MESSAGE, reinterpret_cast<void*>(&countMessage));
    host.setEntry(HOST_DFT_ENUM_OBJECTS, reinterpret_cast<void*>(&enumObjects));
    qvsRefSetSink([](int, const char*, void*) {}, nullptr);
    if (host.start() != 0) {
        std::fprintf(stderr, "rqb_timing: the driver refused the host function table\n");
        return 1;
    }
    int failed = 0;
    // A failed case is counted and the others still run; the exit code tells at the end.
    for (const Case& c : cases())
        if (filter.empty() || c.name().find(filter) != std::string::npos)
            if (!timeCase(c, minTime, repetitions)) ++failed;
    // Below, exactly at and beyond the 65,536 different control numbers; the last size has 234,464
    // duplicates.
    for (uint32_t controls : {1000u, 65536u, 300000u})
        if (filter.empty() ||
            ("rqb-attach-controls/" + std::to_string(controls)).find(filter) != std::string::npos)
            if (!timeAttach(controls, repetitions)) ++failed;
    return failed ? 1 : 0;
}
