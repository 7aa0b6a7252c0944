// Ports, devices and frames of the benchmark cases, and the plain-loop floor.
#include "cases.h"

#include "host/port/port.h"
#include "rqbus/rqb.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace bench {

const char* const kPassword = "bench-key";

namespace {

constexpr uint32_t kStampBase = 1766000000; // 17.12.2025 19:33:20 GMT
constexpr uint8_t kTypeAnalogs = 1, kTypeStatuses = 2, kTypeControl = 3;

void putLe16(Bytes& b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void putLe32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back((uint8_t)(v >> (8 * i)));
}
uint16_t le16(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::RqbStatus:
        return "rqb-status";
    case Kind::RqbAnalog:
        return "rqb-analog";
    case Kind::XaltAnalog:
        return "xalt-analog";
    default:
        return "xalt-status";
    }
}

bool isRqb(Kind kind) {
    return kind == Kind::RqbStatus || kind == Kind::RqbAnalog;
}

RqbDevice* rqbOf(Port& port) {
    auto* base = static_cast<PortBase*>(port.slot());
    return base ? static_cast<RqbDevice*>(base->rqbDev) : nullptr;
}

// Days from 1970-01-01 of a civil date (years 2000..2099 here).
int64_t days(int y, int m, int d) {
    y -= m <= 2;
    const int64_t era = y / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// The floor of an RQ-BUS frame: header and items read, stamps range-checked and turned into seconds.
uint64_t floorRqb(const uint8_t* f, uint32_t length) {
    if (length < 13 || f[2] == 0x08 || f[2] == 0xCC) return 0;
    const bool analog = f[7] == kTypeAnalogs;
    const uint8_t* payload = f + 9;
    const uint32_t payloadLen = length - 13;
    const uint32_t fixed = analog ? 7 : 3;
    uint64_t sum = f[6] + f[8];
    uint32_t at = 0;
    while (payloadLen - at >= fixed) {
        const uint8_t* item = payload + at;
        const uint16_t number = le16(item);
        if (!number) break;
        const uint8_t q = item[2];
        const uint32_t bits = analog ? le32(item + 3) : 0;
        uint32_t seconds = 0, ms = 0;
        if (q & 0x08) {
            if (payloadLen - at - fixed < 7) break;
            const uint8_t* s = item + fixed;
            const unsigned msMin = le16(s);
            const int minute = s[2] & 0x3F, hour = s[3] & 0x1F, day = s[4] & 0x1F, month = s[5] & 0x0F,
                      year = s[6] & 0x7F;
            if (minute <= 59 && msMin <= 59999 && hour <= 23 && day && month && month <= 12 && year <= 99) {
                seconds = (uint32_t)(days(2000 + year, month, day) * 86400 + hour * 3600 + minute * 60 +
                                     msMin / 1000);
                ms = msMin % 1000;
            }
        }
        sum += number ^ q ^ bits ^ seconds ^ ms;
        at += fixed + ((q & 0x08) ? 7 : 0);
    }
    return sum;
}

uint64_t floorXalt(const uint8_t* f, uint32_t length) {
    uint64_t sum = 0;
    if (length >= 9 && f[0] == 'D') {
        const uint32_t word = le32(f + 5);
        for (uint32_t i = 0; i < 32; ++i)
            sum += (word >> i) & 1;
        return sum;
    }
    if (length < 7 || f[0] != 'H') return 0;
    const uint32_t n = f[4];
    for (uint32_t i = 0; i < n / 2 && i < 64; ++i)
        sum += (uint16_t)le16(f + 5 + 2 * i);
    return sum;
}

Bytes rqbPayload(const FrameCase& c, uint8_t n) {
    Bytes p;
    for (uint32_t i = 0; i < c.items; ++i) {
        putLe16(p, (uint16_t)(i + 1));
        uint8_t q = c.kind == Kind::RqbStatus ? (uint8_t)((i + n) & 1) : 0;
        if (c.stamped) q |= 0x08;
        p.push_back(q);
        if (c.kind == Kind::RqbAnalog) {
            const float value = 100.0f + 1.25f * (float)i + 0.001f * (float)n;
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            putLe32(p, bits);
        }
        if (c.stamped) {
            // Items of a burst taken 37 ms apart: a frame spans a few seconds.
            const uint32_t offsetMs = i * 37;
            const Bytes s = cp56(kStampBase + n + offsetMs / 1000, (uint16_t)(offsetMs % 1000));
            p.insert(p.end(), s.begin(), s.end());
        }
    }
    return p;
}

Bytes xaltMessage(const FrameCase& c, uint8_t n) {
    Bytes m;
    if (c.kind == Kind::XaltStatus) {
        m = {'D', ' ', 0x00, 0x00, 0x08};
        putLe32(m, 0x5A5A5A5Au ^ n);
        return m;
    }
    m = {'H', 0x00, 0x00, 0x80, (uint8_t)(2 * c.items)};
    for (uint32_t i = 0; i < c.items; ++i)
        putLe16(m, (uint16_t)(int16_t)(100 * (int)i - 3000 + n));
    return m;
}

std::string tma(uint32_t c) {
    return std::to_string(kTmaA) + ":" + std::to_string(kTmaB) + ":" + std::to_string(c);
}

std::unique_ptr<Tree> rqbTree() {
    auto tree = std::make_unique<Tree>("TMO_QRBUS");
    tree->prop("qrbBaseTma", "3:7").prop("qrbPassw", kPassword).prop("rqbTcorCorrTime", "-");
    return tree;
}

} // namespace

std::string FrameCase::name() const {
    std::string n = kindName(kind);
    n += "/" + std::to_string(items);
    if (isRqb(kind)) n += stamped ? "/stamp" : "/plain";
    n += configured ? "/published" : "/unconfigured";
    return n;
}

std::string FrameCase::floorName() const {
    std::string n = "floor:";
    n += kindName(kind);
    n += "/" + std::to_string(items);
    if (isRqb(kind)) n += stamped ? "/stamp" : "/plain";
    return n;
}

uint32_t maxItems(Kind kind, bool stamped) {
    switch (kind) {
    case Kind::RqbStatus:
        return 256 / (stamped ? 10 : 3);
    case Kind::RqbAnalog:
        return 256 / (stamped ? 14 : 7);
    case Kind::XaltAnalog:
        return 64;
    default:
        return 32;
    }
}

std::vector<FrameCase> frameCases() {
    std::vector<FrameCase> cases;
    for (Kind kind : {Kind::RqbStatus, Kind::RqbAnalog})
        for (bool stamped : {false, true}) {
            const uint32_t most = maxItems(kind, stamped);
            for (uint32_t items : {1u, 10u, 40u, most}) {
                if (items > most || (items == 40 && most == 40)) continue;
                for (bool configured : {true, false})
                    cases.push_back({kind, items, stamped, configured});
            }
        }
    for (Kind kind : {Kind::XaltAnalog, Kind::XaltStatus})
        for (bool configured : {true, false})
            cases.push_back({kind, maxItems(kind, false), false, configured});
    return cases;
}

bool parseCase(const std::string& text, FrameCase* out) {
    for (const FrameCase& c : frameCases())
        if (c.name() == text) {
            *out = c;
            return true;
        }
    // Any item count up to the most that fit.
    char kind[32] = "", stamp[32] = "", conf[32] = "";
    unsigned items = 0;
    if (std::sscanf(text.c_str(), "%31[^/]/%u/%31[^/]/%31s", kind, &items, stamp, conf) != 4) return false;
    for (Kind k : {Kind::RqbStatus, Kind::RqbAnalog}) {
        if (text.rfind(kindName(k), 0) != 0) continue;
        const bool stamped = std::strcmp(stamp, "stamp") == 0;
        if (!items || items > maxItems(k, stamped)) return false;
        *out = {k, items, stamped, std::strcmp(conf, "published") == 0};
        return true;
    }
    return false;
}

Bytes cp56(uint32_t seconds, uint16_t ms) {
    int year, month, day, hour, minute, second;
    parse_uxtime(seconds, &year, &month, &day, &hour, &minute, &second);
    Bytes out;
    putLe16(out, (uint16_t)(second * 1000 + ms % 1000));
    out.push_back((uint8_t)minute);
    out.push_back((uint8_t)hour);
    out.push_back((uint8_t)day);
    out.push_back((uint8_t)month);
    out.push_back((uint8_t)(year % 100));
    return out;
}

Bytes rqbFrame(uint8_t n, uint8_t type, uint8_t cot, const Bytes& payload) {
    static const uint32_t passwCrc = qvsCrc32(kPassword, (uint32_t)std::strlen(kPassword));
    Bytes f{0xFA, 0xCE, 0x05, 0x00, 0x00, 0x00, n, type, cot};
    f.insert(f.end(), payload.begin(), payload.end());
    putLe32(f, qvsCrc32(f.data(), (uint32_t)f.size()) ^ passwCrc ^ RQB_CHECK_MASK);
    return f;
}

FrameBench::FrameBench(const FrameCase& c) : case_(c) {
    startHost();
    if (isRqb(c.kind)) {
        tree_ = rqbTree();
    } else {
        tree_ = std::make_unique<Tree>("TMO_XALT");
        tree_->prop("xaltCorrTime", "-");
        if (c.configured && c.kind == Kind::XaltAnalog)
            for (uint32_t i = 0; i < c.items; ++i) {
                QvtNode* a = Tree::child(tree_->root(), "xaltAnalog");
                qvtRefSetProp(a, "xaltAnalogBlk", "0");
                qvtRefSetProp(a, "xaltAnalogIdx", std::to_string(i).c_str());
                qvtRefSetProp(a, "xaltAnalogTma", tma(200 + i).c_str());
            }
        if (c.configured && c.kind == Kind::XaltStatus)
            for (uint32_t i = 0; i < c.items; ++i) {
                QvtNode* s = Tree::child(tree_->root(), "xaltStatus");
                qvtRefSetProp(s, "xaltStatusIdx", std::to_string(i).c_str());
                qvtRefSetProp(s, "xaltStatusTma", tma(300 + i).c_str());
            }
    }
    port_ = std::make_unique<Port>(kD, kA, kP);
    port_->attach(tree_->root());
    if (isRqb(c.kind)) {
        if (c.configured) {
            configureRange(kTmaA, kTmaB, 1, c.items);
            rqbResubscribe(rqb());
        }
        configureNone();
    }
    for (uint32_t n = 0; n < kFrames; ++n) {
        if (isRqb(c.kind))
            frames_.push_back(rqbFrame((uint8_t)n, c.kind == Kind::RqbStatus ? kTypeStatuses : kTypeAnalogs,
                                       3, rqbPayload(c, (uint8_t)n)));
        else
            frames_.push_back(xaltMessage(c, (uint8_t)n));
    }
    for (uint32_t n = 0; n < kFrames; ++n)
        recv(n); // the value pages come into being here
}

FrameBench::~FrameBench() = default;

uint64_t FrameBench::floor(uint32_t i) const {
    const Bytes& f = frames_[i % kFrames];
    return isRqb(case_.kind) ? floorRqb(f.data(), (uint32_t)f.size())
                             : floorXalt(f.data(), (uint32_t)f.size());
}

RqbDevice* FrameBench::rqb() const {
    return rqbOf(*port_);
}

TableBench::TableBench(uint32_t objects, bool received) {
    startHost();
    tree_ = rqbTree();
    port_ = std::make_unique<Port>(kD, kA, kP);
    port_->attach(tree_->root());
    if (objects)
        configureRange(kTmaA, kTmaB, 0, objects - 1);
    else
        configureNone();
    rqbResubscribe(rqb());
    if (received) {
        uint8_t n = 0;
        for (uint32_t first = 1; first < objects; first += 85) {
            Bytes payload;
            for (uint32_t number = first; number < first + 85 && number < objects; ++number) {
                putLe16(payload, (uint16_t)number);
                payload.push_back((uint8_t)(number & 1));
            }
            port_->recv(rqbFrame(n++, kTypeStatuses, 3, payload));
        }
        for (uint32_t first = 1; first < objects; first += 36) {
            Bytes payload;
            for (uint32_t number = first; number < first + 36 && number < objects; ++number) {
                putLe16(payload, (uint16_t)number);
                payload.push_back(0);
                putLe32(payload, 0x42C80000u + number);
            }
            port_->recv(rqbFrame(n++, kTypeAnalogs, 3, payload));
        }
    }
}

TableBench::~TableBench() {
    configureNone();
}

int TableBench::fillStatuses() {
    int32_t request[16];
    for (int32_t& w : request)
        w = -1;
    request[0] = (int32_t)kD;
    request[1] = kA;
    request[2] = kP;
    request[3] = 1;
    request[4] = 1;
    return port_->fill(request);
}

void TableBench::resubscribe() {
    rqbResubscribe(rqb());
}

void TableBench::resubscribeOf(Port& port) {
    if (RqbDevice* dev = rqbOf(port)) rqbResubscribe(dev);
}

RqbDevice* TableBench::rqb() const {
    return rqbOf(*port_);
}

// ---- telecontrol ---------------------------------------------------------------------------------

namespace {
std::atomic<int64_t> selectAt{0}, executeAt{0};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void watchControls(const uint8_t* frame, uint32_t length) {
    if (length < 16 || frame[7] != kTypeControl) return;
    if (frame[11] & 0x80)
        selectAt.store(nowNs());
    else
        executeAt.store(nowNs());
}

template <class P> bool waitFor(P done) {
    const int64_t limit = nowNs() + 2'000'000'000;
    while (!done()) {
        if (nowNs() > limit) return false;
        std::this_thread::yield();
    }
    return true;
}
} // namespace

ControlBench::ControlBench() {
    startHost();
    tree_ = rqbTree();
    QvtNode* group = Tree::child(tree_->root(), "TMO_QRB_CTRLS");
    QvtNode* control = Tree::child(group, "TMO_QRB_CTRL");
    qvtRefSetProp(control, "qrbCtlNum", "5");
    qvtRefSetProp(control, "qrbCtlTma", tma(100).c_str());
    setLinkState(1);
    setFrameWatch(watchControls);
    port_ = std::make_unique<Port>(kD, kA, kP);
    port_->attach(tree_->root());
    port_->start();
}

ControlBench::~ControlBench() {
    port_.reset();
    setFrameWatch(nullptr);
    setLinkState(0);
}

uint32_t ControlBench::nextPhaseUs() {
    phase_ = phase_ * 1103515245u + 12345u;
    return (phase_ >> 8) % 20000u;
}

bool ControlBench::exchange(uint32_t cmdRef, double* selectNs, double* executeNs) {
    RqbDevice* dev = rqbOf(*port_);
    const uint64_t resultsBefore = counts().results.load();
    selectAt = 0;
    executeAt = 0;
    // The operator and the device keep no step with the worker's cycle: each waits a varying part of it.
    std::this_thread::sleep_for(std::chrono::microseconds(nextPhaseUs()));
    const int64_t commanded = nowNs();
    command(&dev->mainSub, kTmaA, kTmaB, 100, true, cmdRef);
    if (!waitFor([] { return selectAt.load() != 0; })) return false;
    *selectNs = (double)(selectAt.load() - commanded);
    std::this_thread::sleep_for(std::chrono::microseconds(nextPhaseUs()));
    const int64_t confirmed = nowNs();
    port_->recv(rqbFrame(answerN_++, kTypeControl, 7, {5, 0, 0x81}));
    if (!waitFor([] { return executeAt.load() != 0; })) return false;
    *executeNs = (double)(executeAt.load() - confirmed);
    port_->recv(rqbFrame(answerN_++, kTypeControl, 7, {5, 0, 0x01}));
    // The result report ends the lock-out, so the next command is taken at once.
    return waitFor([&] { return counts().results.load() > resultsBefore; });
}

} // namespace bench
