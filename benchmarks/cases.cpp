// Ports, devices and frames of the benchmark cases, and the plain-loop floor.
#include "cases.h"
#include "frames.h"

#include "port/port.h"
#include "rqbus/rqb.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace bench {

// Goes into the device's tree and into the check word of the frames built here. Both must use the
// same text, or the device would see wrong check words.
const char* const kPassword = "bench-key";

namespace {

// These names are read back by parseCase as well as printed, so a change here changes the accepted
// case names too. A kind without a case of its own would be named as the mix.
const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::RqbStatus:
        return "rqb-status";
    case Kind::RqbAnalog:
        return "rqb-analog";
    case Kind::XaltAnalog:
        return "xalt-analog";
    case Kind::XaltStatus:
        return "xalt-status";
    case Kind::RqbTime:
        return "rqb-time";
    case Kind::RqbControl:
        return "rqb-control";
    default:
        return "rqb-mix";
    }
}

// parseCase looks names up in this list, so a kind missing here cannot be chosen by name.
constexpr Kind kKinds[] = {Kind::RqbStatus, Kind::RqbAnalog,  Kind::XaltAnalog, Kind::XaltStatus,
                           Kind::RqbTime,   Kind::RqbControl, Kind::RqbMix};

// Frames of items, plain or stamped.
bool isRqb(Kind kind) {
    return kind == Kind::RqbStatus || kind == Kind::RqbAnalog;
}
// Wider than isRqb: time, control and mix frames also go to an RQ-BUS device, though they are not
// plain or stamped lists of items.
bool isRqbDevice(Kind kind) {
    return kind != Kind::XaltAnalog && kind != Kind::XaltStatus;
}

// Null for a port with nothing in its slot. Otherwise the device is found by its kind.
RqbDevice* rqbOf(Port& port) {
    auto* base = static_cast<PortBase*>(port.slot());
    return base ? rqbDeviceOf(ktPortDevice(base, ktRqbKind)) : nullptr;
}

std::string tma(uint32_t c) {
    return std::to_string(kTmaA) + ":" + std::to_string(kTmaB) + ":" + std::to_string(c);
}

const char* dataName(Data data) {
    switch (data) {
    case Data::Station:
        return "station";
    case Data::Worst:
        return "worst";
    case Data::Days:
        return "days";
    // The default data set has no name; variantName leaves it out.
    default:
        return "";
    }
}

// "kind/items[/plain|/stamp]" and what follows the publishing part: the data set and what differs from
// its defaults.
std::string bytesName(const FrameCase& c) {
    // 85 plain statuses give "rqb-status/85/plain"; a control answer gives "rqb-control/1", with
    // no word for stamps.
    std::string n = kindName(c.kind);
    if (c.kind == Kind::RqbMix) return n; // frames of every size
    n += "/" + std::to_string(c.items);
    if (isRqb(c.kind)) n += c.stamped ? "/stamp" : "/plain";
    return n;
}
std::string variantName(const FrameCase& c) {
    std::string n;
    // The mix is left out here because it runs on station data anyway; parseCase sets that by
    // itself and refuses the word.
    if (c.data != Data::Bench && c.kind != Kind::RqbMix) n += std::string("/") + dataName(c.data);
    if (c.senders) n += "/senders:" + std::to_string(c.senders);
    if (c.objects) n += "/objects:" + std::to_string(c.objects);
    if (c.ports != 1) n += "/ports:" + std::to_string(c.ports);
    if (c.unitHeader) n += "/unit";
    if (c.controls) n += "/controls:" + std::to_string(c.controls);
    if (c.plainHost) n += "/plain-host";
    return n;
}

} // namespace

std::unique_ptr<Tree> rqbTree() {
    auto tree = std::make_unique<Tree>("TMO_QRBUS");
    // The base address and the password must agree with what the frames and commands of the cases
    // use.
    tree->prop("qrbBaseTma", "3:7").prop("qrbPassw", kPassword).prop("rqbTcorCorrTime", "-");
    return tree;
}

// For example "rqb-status/85/plain/published/station/senders:64". parseCase takes the same parts
// in the same order up to the publishing word.
std::string FrameCase::name() const {
    return bytesName(*this) + (configured ? "/published" : "/unconfigured") + variantName(*this);
}

std::string FrameCase::floorName() const {
    // Cases that differ only in ports, publishing or host library walk the same bytes.
    FrameCase bytes = *this;
    // Senders, objects and the data set stay in the name, as they change the bytes. The mix on 4
    // ports with the plain host library comes out as "floor:rqb-mix", the same as the mix on one
    // port.
    bytes.ports = 1;
    bytes.plainHost = false;
    return "floor:" + bytesName(*this) + variantName(bytes);
}

// The RQ-BUS limits are whole items in 256 bytes of payload. A status takes 3 bytes (number and
// state), an analog 7, and a stamp adds 7 more, which gives 85 and 25 statuses, 36 and 18 analogs.
uint32_t maxItems(Kind kind, bool stamped) {
    switch (kind) {
    case Kind::RqbStatus:
        return 256 / (stamped ? 10 : 3);
    case Kind::RqbAnalog:
        return 256 / (stamped ? 14 : 7);
    case Kind::XaltAnalog:
        return 64;
    case Kind::XaltStatus:
        return 32;
    case Kind::RqbMix:
        return 256 / 7; // the most of any kind
    default:
        return 1; // a TIME frame, an answer
    }
}

std::vector<FrameCase> frameCases() {
    std::vector<FrameCase> cases;
    for (Kind kind : {Kind::RqbStatus, Kind::RqbAnalog})
        for (bool stamped : {false, true}) {
            const uint32_t most = maxItems(kind, stamped);
            for (uint32_t items : {1u, 10u, 40u, most}) {
                // Drops sizes that do not fit the frame: 40 remains only for plain statuses, where
                // 85 fit. The second test would keep 40 from being listed twice if it were also
                // the maximum.
                if (items > most || (items == 40 && most == 40)) continue;
                for (bool configured : {true, false})
                    cases.push_back({kind, items, stamped, configured});
            }
        }
    for (Kind kind : {Kind::RqbStatus, Kind::RqbAnalog})
        for (bool stamped : {false, true}) {
            const uint32_t most = maxItems(kind, stamped);
            for (uint32_t items : {1u, most})
                for (bool configured : {true, false})
                    cases.push_back({kind, items, stamped, configured, Data::Station});
            // The worst and the days data are about stamps, so they are paired with stamped frames
            // only; parseCase holds to the same rule.
            if (stamped)
                for (bool configured : {true, false})
                    cases.push_back({kind, most, true, configured, Data::Worst});
        }
    // Flat in sender, object and port count: the station's status frames with one and 64 senders (512
    // above), 256 objects (65535 above) and 16 ports (one above).
    const uint32_t statuses = maxItems(Kind::RqbStatus, false);
    for (uint32_t senders : {1u, 64u})
        cases.push_back({Kind::RqbStatus, statuses, false, true, Data::Station, senders});
    // The values go by position: after the data set come senders, objects, ports, the unit header
    // and the controls. A 0 for senders or objects keeps the default.
    cases.push_back({Kind::RqbStatus, statuses, false, true, Data::Station, 0, 256});
    cases.push_back({Kind::RqbStatus, statuses, false, true, Data::Station, 0, 0, 16});
    const uint32_t stamped = maxItems(Kind::RqbStatus, true);
    cases.push_back({Kind::RqbStatus, stamped, true, true, Data::Station, 1});
    for (Kind kind : {Kind::XaltAnalog, Kind::XaltStatus})
        for (bool configured : {true, false})
            cases.push_back({kind, maxItems(kind, false), false, configured});
    for (bool configured : {true, false})
        cases.push_back({Kind::XaltAnalog, maxItems(Kind::XaltAnalog, false), false, configured, Data::Bench,
                         0, 0, 1, true});
    // Where a station spends its time: short frames of every kind (those of one item on station data
    // above), many controls, stamps on many days, the stream of every kind on more and more ports; and
    // the stamped cases on the plain host library.
    cases.push_back({Kind::RqbTime, 1, false, true, Data::Station});
    for (uint32_t controls : {1u, 1000u, 60000u})
        cases.push_back({Kind::RqbControl, 1, false, true, Data::Bench, 0, 0, 1, false, controls});
    const uint32_t stampedAnalogs = maxItems(Kind::RqbAnalog, true);
    cases.push_back({Kind::RqbStatus, stamped, true, true, Data::Days});
    cases.push_back({Kind::RqbAnalog, stampedAnalogs, true, true, Data::Days});
    for (uint32_t ports : {1u, 4u, 16u, 64u})
        cases.push_back({Kind::RqbMix, 0, false, true, Data::Station, 0, 0, ports});
    for (FrameCase c : std::vector<FrameCase>{{Kind::RqbStatus, 1, true, true, Data::Station},
                                              {Kind::RqbAnalog, 1, true, true, Data::Station},
                                              {Kind::RqbStatus, stamped, true, true, Data::Station},
                                              {Kind::RqbAnalog, stampedAnalogs, true, true, Data::Station},
                                              {Kind::RqbStatus, stamped, true, true, Data::Days},
                                              {Kind::RqbAnalog, stampedAnalogs, true, true, Data::Days},
                                              {Kind::RqbMix, 0, false, true, Data::Station, 0, 0, 4}}) {
        // Set on a copy, so each of these is the twin of a fast case and differs from it in
        // nothing but the host library.
        c.plainHost = true;
        cases.push_back(c);
    }
    return cases;
}

namespace {
// Digits only, with no sign or blank. Nine digits at most keep the value under 999,999,999, or
// equal to it, so stoul cannot throw and the cast to 32 bits loses nothing. On failure *out is
// left as it was.
bool parseNumber(const std::string& text, uint32_t* out) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = (uint32_t)std::stoul(text);
    return true;
}
} // namespace

bool onItsHostLibrary(const FrameCase& c) {
    // True for exactly one of the two builds, so the two runs together cover each case once.
    return c.plainHost == (qvsRefPlainBuild() != 0);
}

// The reverse of FrameCase::name(). It builds the case in a local and writes *out only once all
// checks have passed.
bool parseCase(const std::string& text, FrameCase* out) {
    // kind/items[/plain|/stamp]/published|unconfigured[/station|/worst|/days][/senders:N][/objects:N]
    // [/ports:N][/unit][/controls:N][/plain-host]; rqb-mix/published[/ports:N][/plain-host]
    std::vector<std::string> parts;
    // Splits at every slash and keeps empty parts, so there is always a parts[0]. A trailing slash
    // leaves an empty part, which matches no option and is refused.
    for (size_t at = 0;;) {
        const size_t slash = text.find('/', at);
        parts.push_back(text.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    FrameCase c{};
    bool known = false;
    for (Kind k : kKinds)
        if (parts[0] == kindName(k)) {
            c.kind = k;
            known = true;
        }
    size_t i = 1;
    if (!known || parts.size() < 2) return false;
    // The mix has no item count in its name, so i stays at 1 and the publishing word comes next.
    if (c.kind == Kind::RqbMix)
        c.data = Data::Station;
    else if (parts.size() < 3 || !parseNumber(parts[i++], &c.items))
        return false;
    if (isRqb(c.kind)) {
        // Here i is 2 and there are at least 3 parts, so the access is in range. The step over
        // this word may leave none, which the next check catches.
        if (parts[i] != "plain" && parts[i] != "stamp") return false;
        c.stamped = parts[i++] == "stamp";
    }
    if (i >= parts.size() || (parts[i] != "published" && parts[i] != "unconfigured")) return false;
    c.configured = parts[i++] == "published";
    for (; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        const size_t colon = p.find(':');
        // Without a colon the key is the whole part and n stays 0, so a bare "senders" fails its
        // test for a nonzero n, just as "senders:0" does.
        const std::string key = p.substr(0, colon);
        uint32_t n = 0;
        if (colon != std::string::npos && !parseNumber(p.substr(colon + 1), &n)) return false;
        if (p == "station" && c.kind != Kind::RqbMix)
            c.data = Data::Station;
        else if (p == "worst")
            c.data = Data::Worst;
        else if (p == "days")
            c.data = Data::Days;
        else if (p == "unit" && c.kind == Kind::XaltAnalog)
            c.unitHeader = true;
        else if (p == "plain-host" && isRqbDevice(c.kind))
            c.plainHost = true;
        else if (key == "senders" && n && n <= 512)
            c.senders = n;
        else if (key == "objects" && n && n <= 65535)
            c.objects = n;
        else if (key == "ports" && n && n <= 64)
            c.ports = n;
        else if (key == "controls" && n && n <= 65535 && c.kind == Kind::RqbControl)
            c.controls = n;
        else
            return false;
    }
    if (c.kind == Kind::RqbMix) {
        // A stream case must be published and takes its senders and objects from the stream
        // itself. Its item count stays 0, which the check for the other kinds would refuse.
        if (!c.configured || c.senders || c.objects) return false;
    } else if (!c.items || c.items > maxItems(c.kind, c.stamped)) {
        return false;
    }
    // Cases of the other device have one form each, apart from the unit header.
    if (!isRqbDevice(c.kind) && (c.data != Data::Bench || c.senders || c.objects || c.ports != 1))
        return false;
    if ((c.data == Data::Worst || c.data == Data::Days) && !c.stamped) return false;
    // The two go together: "rqb-control/1/published" without a number of controls is refused.
    if ((c.kind == Kind::RqbControl) != (c.controls != 0)) return false;
    *out = c;
    return true;
}

// Seven bytes, beginning with the milliseconds within the minute, low byte first: 12 s and 345 ms
// is 12345, or 39 30 in hex. The most is 59,999, which fits 16 bits.
Bytes cp56(uint32_t seconds, uint16_t ms) {
    int year, month, day, hour, minute, second;
    parse_uxtime(seconds, &year, &month, &day, &hour, &minute, &second);
    Bytes out;
    putLe16(out, (uint16_t)(second * 1000 + ms % 1000));
    out.push_back((uint8_t)minute);
    out.push_back((uint8_t)hour);
    out.push_back((uint8_t)day);
    out.push_back((uint8_t)month);
    // Two digits of the year: 2025 is stored as 25.
    out.push_back((uint8_t)(year % 100));
    return out;
}

// Layout: two marker bytes, the sender in bytes 2 to 5, then n, type and cot in bytes 6 to 8, the
// payload from byte 9 and a check word of 4 bytes. That is 13 bytes around the payload, and
// watchControls relies on these places.
Bytes rqbFrame(uint8_t n, uint8_t type, uint8_t cot, const Bytes& payload, uint32_t sender) {
    // Worked out on the first call and kept, as the password does not change while the program
    // runs.
    static const uint32_t passwCrc = qvsCrc32(kPassword, (uint32_t)std::strlen(kPassword));
    Bytes f;
    f.reserve(13 + payload.size());
    f.push_back(0xFA);
    f.push_back(0xCE);
    putLe32(f, sender);
    f.push_back(n);
    f.push_back(type);
    f.push_back(cot);
    f.insert(f.end(), payload.begin(), payload.end());
    // The checksum covers all bytes pushed so far, so this has to stay the last step. The password
    // itself is never sent; its checksum is only mixed in.
    putLe32(f, qvsCrc32(f.data(), (uint32_t)f.size()) ^ passwCrc ^ RQB_CHECK_MASK);
    return f;
}

namespace {
// Controls numbered 1..count, each at a TMA of its own.
void addControls(Tree& tree, uint32_t count) {
    QvtNode* group = Tree::child(tree.root(), "TMO_QRB_CTRLS");
    for (uint32_t i = 1; i <= count; ++i) {
        QvtNode* control = Tree::child(group, "TMO_QRB_CTRL");
        qvtRefSetProp(control, "qrbCtlNum", std::to_string(i).c_str());
        qvtRefSetProp(control, "qrbCtlTma", tma(i).c_str());
    }
}
} // namespace

// Builds the case in a fixed order: host, then for each port its tree, the attach and the
// subscription, then the frames, and last one receipt of them all. Measuring therefore starts on a
// device that has seen its traffic.
FrameBench::FrameBench(const FrameCase& c) : case_(c) {
    startHost();
    for (uint32_t k = 0; k < c.ports; ++k) {
        std::unique_ptr<Tree> tree;
        if (isRqbDevice(c.kind)) {
            tree = rqbTree();
            // Controls have to be in the tree before the attach, since that call hands the tree to
            // the driver.
            if (c.kind == Kind::RqbControl) addControls(*tree, c.controls);
            if (c.kind == Kind::RqbMix) addControls(*tree, kStreamControls);
        } else {
            tree = std::make_unique<Tree>("TMO_XALT");
            tree->prop("xaltCorrTime", "-");
            // An unconfigured case simply leaves these nodes out: the frames stay the same but
            // their values have no address. For RQ-BUS the same is reached below by not renewing
            // the subscription.
            if (c.configured && c.kind == Kind::XaltAnalog)
                for (uint32_t i = 0; i < c.items; ++i) {
                    QvtNode* a = Tree::child(tree->root(), "xaltAnalog");
                    qvtRefSetProp(a, "xaltAnalogBlk", "0");
                    qvtRefSetProp(a, "xaltAnalogIdx", std::to_string(i).c_str());
                    qvtRefSetProp(a, "xaltAnalogTma", tma(200 + i).c_str());
                }
            if (c.configured && c.kind == Kind::XaltStatus)
                for (uint32_t i = 0; i < c.items; ++i) {
                    QvtNode* s = Tree::child(tree->root(), "xaltStatus");
                    qvtRefSetProp(s, "xaltStatusIdx", std::to_string(i).c_str());
                    qvtRefSetProp(s, "xaltStatusTma", tma(300 + i).c_str());
                }
        }
        // Each port gets its own last address number, so several devices can stand side by side.
        auto port = std::make_unique<Port>(kD, kA, kP + (int32_t)k);
        port->attach(tree->root());
        if (isRqb(c.kind) || c.kind == Kind::RqbMix) {
            if (c.configured) {
                // The range is open just for this renewal and closed again below, so the device
                // subscribes to these objects and later questions find none.
                configureRange(kTmaA, kTmaB, 1, c.objectCount());
                rqbResubscribe(rqbOf(*port));
            }
            configureNone();
        }
        // Ports and trees are kept as long as the bench, because the frames hold bare pointers to
        // the ports.
        trees_.push_back(std::move(tree));
        ports_.push_back(std::move(port));
    }
    const uint32_t count = frameCount(c);
    if (c.kind == Kind::RqbMix) {
        // The stream says which port each frame belongs to, so frame and port are stored at the
        // same index.
        for (StreamFrame& f : stationStream(c)) {
            frames_.push_back(std::move(f.bytes));
            framePorts_.push_back(ports_[f.port].get());
        }
    }
    for (uint32_t k = 0; k < count && c.kind != Kind::RqbMix; ++k) {
        if (isRqbDevice(c.kind)) {
            const uint8_t type = c.kind == Kind::RqbStatus   ? RQB_TYPE_STATUSES
                                 : c.kind == Kind::RqbAnalog ? RQB_TYPE_ANALOGS
                                 : c.kind == Kind::RqbTime   ? RQB_TYPE_TIME
                                                             : RQB_TYPE_CONTROL;
            // Cause 7 marks the device's answers to a control, as in ControlBench; the other kinds
            // are sent with 3.
            frames_.push_back(rqbFrame(rqbSequence(c, k), type, c.kind == Kind::RqbControl ? 7 : 3,
                                       rqbPayload(c, k), rqbSender(c, k)));
        } else {
            frames_.push_back(xaltMessage(c, k));
        }
        // Frames go round the ports in turn: with 16 ports, frame 17 goes to port 1.
        framePorts_.push_back(ports_[k % ports_.size()].get());
    }
    // The value pages come into being here. The senders enter the device's list in an order of their
    // own (a step prime to the count), so their places there do not follow the order of the frames.
    for (uint32_t k = 0; k < count; ++k)
        recv(k * 613u % count);
}

FrameBench::~FrameBench() = default;

uint64_t FrameBench::floor(uint32_t i) const {
    // Starts over after the last frame, so the caller can count up without knowing how many there
    // are.
    const Bytes& f = frames_[i % frames_.size()];
    return isRqbDevice(case_.kind) ? floorRqb(f.data(), (uint32_t)f.size())
                                   : floorXalt(f.data(), (uint32_t)f.size());
}

RqbDevice* FrameBench::rqb() const {
    return rqbOf(*ports_[0]);
}

uint64_t itemsIn(const FrameCase& c, uint64_t frames) {
    // Frames of one size need no look at the stream.
    if (c.kind != Kind::RqbMix) return frames * c.items;
    const std::vector<StreamFrame> stream = stationStream(c);
    uint64_t rotation = 0, head = 0;
    for (size_t k = 0; k < stream.size(); ++k) {
        rotation += stream[k].items;
        if (k < frames % stream.size()) head += stream[k].items;
    }
    // Whole rounds plus the start of the next one. With frames of 1, 3, 1 and 5 items, 10 frames
    // are two rounds of 10 items and the first two frames with 4, so 24.
    return frames / stream.size() * rotation + head;
}

std::string streamMix(const FrameCase& c) {
    const std::vector<StreamFrame> stream = stationStream(c);
    struct Share {
        const char* name;
        uint32_t frames = 0, items = 0, stamped = 0;
    } shares[] = {{"status"}, {"analog"}, {"time"}, {"control answer"}};
    uint32_t items = 0, bad = 0, strangers = 0, sizes[5] = {};
    for (const StreamFrame& f : stream) {
        // The index follows the order of the names above; any type that is not status, analog or
        // time counts as a control answer.
        Share& s = shares[f.type == RQB_TYPE_STATUSES  ? 0
                          : f.type == RQB_TYPE_ANALOGS ? 1
                          : f.type == RQB_TYPE_TIME    ? 2
                                                       : 3];
        ++s.frames;
        s.items += f.items;
        s.stamped += f.stamped;
        items += f.items;
        bad += f.badCheck;
        strangers += f.stranger;
        // The limits match the size classes in the text below: 12 items fall into the third class,
        // 13 into the fourth.
        ++sizes[f.items == 1 ? 0 : f.items <= 4 ? 1 : f.items <= 12 ? 2 : f.items <= 25 ? 3 : 4];
    }
    const double n = (double)stream.size();
    char text[1024];
    int at = std::snprintf(text, sizeof text,
                           "%zu frames, %u items (%.1f a frame); %u devices on %u port%s, objects 1..65535;",
                           stream.size(), items, items / n, kStreamDevices, c.ports, c.ports == 1 ? "" : "s");
    for (const Share& s : shares)
        at +=
            std::snprintf(text + at, sizeof text - at, " %s %.0f%% (%.1f items a frame, %u stamped),", s.name,
                          100.0 * s.frames / n, s.frames ? (double)s.items / s.frames : 0.0, s.stamped);
    std::snprintf(text + at, sizeof text - at,
                  " frames of 1 / 2-4 / 5-12 / 13-25 / 26-36 items: %.0f / %.0f / %.0f / %.0f / %.0f%%;"
                  " bad check words %u (%.1f%%), unknown senders %u (%.1f%%)",
                  100 * sizes[0] / n, 100 * sizes[1] / n, 100 * sizes[2] / n, 100 * sizes[3] / n,
                  100 * sizes[4] / n, bad, 100 * bad / n, strangers, 100 * strangers / n);
    return text;
}

// Subscribes to the numbers 0 to objects - 1, so 65,536 objects use the whole 16-bit range. Values
// come only if `received` is set, and then by way of real frames.
TableBench::TableBench(uint32_t objects, bool received) {
    startHost();
    tree_ = rqbTree();
    port_ = std::make_unique<Port>(kD, kA, kP);
    port_->attach(tree_->root());
    if (objects)
        configureRange(kTmaA, kTmaB, 0, objects - 1);
    else
        configureNone();
    // Done before any frame is sent, so the objects are already configured when their values
    // arrive.
    rqbResubscribe(rqb());
    if (received) {
        uint8_t n = 0;
        // Starts at 1, so number 0 is subscribed but gets no value here. 85 is the most plain
        // statuses a frame holds; 65,536 objects take exactly 771 frames.
        for (uint32_t first = 1; first < objects; first += 85) {
            Bytes payload;
            for (uint32_t number = first; number < first + 85 && number < objects; ++number) {
                putLe16(payload, (uint16_t)number);
                payload.push_back((uint8_t)(number & 1));
            }
            port_->recv(rqbFrame(n++, RQB_TYPE_STATUSES, 3, payload));
        }
        for (uint32_t first = 1; first < objects; first += 36) {
            Bytes payload;
            for (uint32_t number = first; number < first + 36 && number < objects; ++number) {
                putLe16(payload, (uint16_t)number);
                payload.push_back(0);
                // Adding the number gives each object a value of its own.
                putLe32(payload, 0x42C80000u + number);
            }
            // n runs on from the status frames and wraps after 255: after 771 of them the first
            // analog frame carries 3.
            port_->recv(rqbFrame(n++, RQB_TYPE_ANALOGS, 3, payload));
        }
    }
}

TableBench::~TableBench() {
    // The range is shared by the whole host, so it is closed here or the next bench would find
    // these objects.
    configureNone();
}

int TableBench::fillStatuses() {
    int32_t request[16];
    // Fields not set below stay at -1; the first three name the port and must match the address
    // given to it in the constructor.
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
    // Does nothing for a port without such a device.
    if (RqbDevice* dev = rqbOf(port)) rqbResubscribe(dev);
}

RqbDevice* TableBench::rqb() const {
    return rqbOf(*port_);
}

// ---- telecontrol ---------------------------------------------------------------------------------

namespace {
// 0 means not seen yet. The watch stores the time on the thread that sends, and exchange() waits
// for it on its own.
std::atomic<int64_t> selectAt{0}, executeAt{0};

int64_t nowNs() {
    // The steady clock does not jump when the system time is set, so differences stay true.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void watchControls(const uint8_t* frame, uint32_t length) {
    // A control frame with its 3 bytes of payload is 16 bytes long, so anything shorter is passed
    // over and frame[11] is in range.
    if (length < 16 || frame[7] != RQB_TYPE_CONTROL) return;
    // Byte 11 is the third of the payload, after the control number. Its top bit tells a select
    // from an execute.
    if (frame[11] & 0x80)
        selectAt.store(nowNs());
    else
        executeAt.store(nowNs());
}

// Polls for up to two seconds and yields in between. The times measured are taken in the watch, so
// a late look here does not lengthen them.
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
    // Link state and watch are set before start(), so the worker finds them in place on its first
    // pass.
    setLinkState(1);
    setFrameWatch(watchControls);
    port_ = std::make_unique<Port>(kD, kA, kP);
    port_->attach(tree_->root());
    port_->start();
}

ControlBench::~ControlBench() {
    // The port goes first, while watch and link state still stand. They are put back afterwards
    // because they belong to the shared host and would reach into the next bench.
    port_.reset();
    setFrameWatch(nullptr);
    setLinkState(0);
}

// A plain number generator with its state in phase_, so the waits follow from the state alone. The
// low 8 bits are dropped because they repeat quickly in this kind of generator; the result lies in
// 0 to 19,999 microseconds.
uint32_t ControlBench::nextPhaseUs() {
    phase_ = phase_ * 1103515245u + 12345u;
    return (phase_ >> 8) % 20000u;
}

// Plays operator and field device in one: command, wait for the select, confirm it, wait for the
// execute, confirm that, wait for the result. It returns false as soon as one wait runs out, and a
// time not reached is left unset.
bool ControlBench::exchange(uint32_t cmdRef, double* selectNs, double* executeNs) {
    RqbDevice* dev = rqbOf(*port_);
    // Read before the command, since the end is recognised by this count having grown.
    const uint64_t resultsBefore = counts().results.load();
    // Both are reset before the command; otherwise the times of the last exchange would end the
    // waits at once.
    selectAt = 0;
    executeAt = 0;
    // The operator and the device keep no step with the worker's cycle: each waits a varying part of it.
    std::this_thread::sleep_for(std::chrono::microseconds(nextPhaseUs()));
    // Taken before the handler is called, so the handler's own time is part of the select latency.
    const int64_t commanded = nowNs();
    // 100 is the address that the constructor gave to control 5, the number used in the answers
    // below.
    command(&dev->link.mainSub, kTmaA, kTmaB, 100, true, cmdRef);
    if (!waitFor([] { return selectAt.load() != 0; })) return false;
    *selectNs = (double)(selectAt.load() - commanded);
    std::this_thread::sleep_for(std::chrono::microseconds(nextPhaseUs()));
    const int64_t confirmed = nowNs();
    // The device's answer to the select: number 5, low byte first, then the state with the select
    // bit still set. The execute frame is awaited after it.
    port_->recv(rqbFrame(answerN_++, RQB_TYPE_CONTROL, 7, {5, 0, 0x81}));
    if (!waitFor([] { return executeAt.load() != 0; })) return false;
    *executeNs = (double)(executeAt.load() - confirmed);
    // The same answer without the select bit, which confirms the execution.
    port_->recv(rqbFrame(answerN_++, RQB_TYPE_CONTROL, 7, {5, 0, 0x01}));
    // The result report ends the lock-out, so the next command is taken at once.
    return waitFor([&] { return counts().results.load() > resultsBefore; });
}

} // namespace bench
