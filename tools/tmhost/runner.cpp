#include "runner.h"

#include "output.h"

#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include "platform/posix/emu.h"
#endif

namespace tmhost {

namespace {

int64_t monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const char* levelName(int level) {
    return level == 0 ? "error" : level == 1 ? "info" : "debug";
}

void buildNode(th::Node& node, const ConfigNode& spec) {
    for (const auto& [key, value] : spec.props)
        node.prop(key.c_str(), value);
    for (const ConfigNode& child : spec.children)
        buildNode(node.child(child.tag.c_str()), child);
}

std::string u32Text(uint32_t v) {
    return std::to_string(v);
}

uint32_t le16(const th::Bytes& b, size_t at) {
    return at + 2 <= b.size() ? uint32_t(b[at] | b[at + 1] << 8) : 0;
}
uint32_t le32(const th::Bytes& b, size_t at) {
    return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                    uint32_t(b[at + 3]) << 24
                              : 0;
}

std::string timeText(uint32_t seconds) {
    if (!seconds) return "never";
    char buffer[64] = {};
    sprint_uxtime(seconds, buffer);
    return buffer;
}

std::string msText(unsigned ms) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, ".%03u", ms % 1000);
    return buffer;
}

std::string quoted(const th::Bytes& record, size_t from) {
    std::string text;
    for (size_t i = from; i < record.size() && record[i]; ++i)
        text += char(record[i]);
    return text;
}

} // namespace

std::string describeUserData(const th::Bytes& r) {
    if (r.size() < 2) return "(empty record)";
    uint8_t type = r[0];
    std::ostringstream out;
    switch (type) {
    case 0:
        return "text  " + quoted(r, 2);
    case 2:
    case 3:
    case 6: {
        const char* kind = type == 2 ? "status" : type == 3 ? "analog16" : "analog";
        out << kind << " " << le16(r, 2) << ": object " << tmaText(le16(r, 10), le16(r, 12), le16(r, 14))
            << ", time " << timeText(le32(r, 4)) << ", flags " << le16(r, 8) << ", value ";
        if (type == 2) {
            out << unsigned(r.size() > 16 ? r[16] : 0);
        } else if (type == 3) {
            out << int32_t(le32(r, 16));
        } else {
            uint32_t bits = le32(r, 16);
            float f;
            std::memcpy(&f, &bits, 4);
            out << f;
        }
        size_t recordLen = type == 2 ? 17 : 20;
        if (r.size() > recordLen + 1) out << ", " << quoted(r, recordLen + 1);
        return out.str();
    }
    case 5:
        out << "control " << le16(r, 2) << ": object " << tmaText(le16(r, 10), le16(r, 12), le16(r, 14))
            << ", flags " << le16(r, 8);
        return out.str();
    default:
        return "record type " + std::to_string(type) + ": " + hexBytes(r.data(), r.size());
    }
}

std::string defaultDriverPath(const char* argv0) {
    std::string self = argv0 ? argv0 : "";
    size_t slash = self.rfind('/');
    std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    return dir + "/librqbdrv.so";
}

Runner::~Runner() {
    tearDown();
}

bool Runner::setUp(const Station& station, const std::string& driverPath, std::string* error) {
    if (!th::loadDriver(driverPath, error)) return false;
    th::Host& host = th::Host::get();
    host.reset();
    tscRefFollowRealTime(); // the precise clock runs on real time on the bench
    Output& out = Output::get();
    qvsRefSetSink(
        [](int level, const char* text, void*) {
            Output::get().event("message", std::string(levelName(level)) + "  " + trimNewline(text),
                                {{"level", levelName(level)}, {"text", trimNewline(text)}});
        },
        nullptr);
    host.onTrace = [](const th::TraceRec& t) {
        std::string line = std::string(t.direction == 4 ? ">> " : "<< ") + pathText(t.addr) + " " +
                           t.typeName + "  " + t.text;
        if (!t.frame.empty()) line += "  [" + hexBytes(t.frame.data(), t.frame.size()) + "]";
        Output::get().event("trace", line,
                            {{"dir", t.direction == 4 ? "tx" : "rx"},
                             {"addr", pathText(t.addr)},
                             {"type", t.typeName},
                             {"text", t.text},
                             {"frame", hexBytes(t.frame.data(), t.frame.size())}});
    };
    host.onValue = [](const th::ValueRec& v) {
        std::string value;
        if (v.value.kind >> 1 == RQB_KIND_STATUS >> 1 && v.value.bits)
            value = std::to_string(v.value.value[0]);
        else if ((v.value.kind & ~1) == RQB_KIND_ANALOG16 && v.value.bits)
            value = std::to_string(int16_t(v.value.value[0] | v.value.value[1] << 8));
        else if ((v.value.kind & ~1) == RQB_KIND_FLOAT && v.value.bits) {
            float f;
            std::memcpy(&f, v.value.value, 4);
            value = std::to_string(f);
        } else
            value = "-";
        std::string tma = tmaText(v.value.tmaA, v.value.tmaB, v.value.tmaC);
        std::string line = tma + " kind " + std::to_string(v.value.kind) + " value " + value + " quality " +
                           std::to_string(v.value.quality);
        if (v.hasTime) line += " time " + timeText(v.time.time) + msText(v.time.ms);
        if (v.stateCode) line += " state " + std::to_string(v.stateCode);
        Output::get().event("value", line,
                            {{"tma", tma},
                             {"kind", std::to_string(v.value.kind), true},
                             {"value", value},
                             {"quality", std::to_string(v.value.quality), true}});
    };
    if (host.start() != 0) {
        *error = "the driver refused the host function table";
        return false;
    }
    for (const PortSpec& spec : station.ports) {
        auto run = std::make_unique<PortRun>();
        run->spec = spec;
        run->port = std::make_unique<th::Port>(spec.d, spec.a, spec.p, spec.code);
        std::string name = pathText({int32_t(spec.d), spec.a, spec.p});
        run->transport = makeTransport(spec.transport, [name](const std::string& line) {
            Output::get().event("field", name + " " + line, {{"port", name}, {"text", line}});
        });
        if (!run->transport->open(error)) {
            *error = "port " + name + ": " + *error;
            return false;
        }
        Transport* transport = run->transport.get();
        run->port->onSend = [transport](const th::SendRec& s) {
            if (s.hasData && s.d != RQB_SEND_TMS && s.d != RQB_SEND_USERDATA) transport->send(s.data);
        };
        run->port->setLinkState(spec.linkState);
        for (const ObjectSet& set : spec.objects)
            host.configureObjects(set.objectClass, set.a, set.b, set.numbers);
        ports_.push_back(std::move(run));
    }
    for (auto& run : ports_) {
        for (const ConfigNode& device : run->spec.devices) {
            run->nodes.push_back(std::make_unique<th::Node>(device.tag.c_str()));
            buildNode(*run->nodes.back(), device);
            int rc = run->port->attach(*run->nodes.back());
            out.event("host",
                      "attach " + device.tag + " to " + pathText(run->port->path()) + ": " +
                          std::to_string(rc),
                      {{"command", "attach"}, {"tag", device.tag}, {"result", std::to_string(rc), true}});
        }
    }
    for (auto& run : ports_)
        run->port->start();
    up_ = true;
    return true;
}

void Runner::drainRecords() {
    th::Host& host = th::Host::get();
    auto subs = host.subscriptions();
    for (; shownSubscriptions_ < subs.size(); ++shownSubscriptions_) {
        const th::SubscribeRec& s = subs[shownSubscriptions_];
        std::string list;
        for (const SubscriptionEntry& e : s.entries) {
            if (list.size() > 300) {
                list += " ...";
                break;
            }
            list += " " + tmaText(e.a, e.b, e.c) + (e.mode ? "/m" + std::to_string(e.mode) : "");
        }
        Output::get().event(
            "subscribe",
            pathText(s.addr) + " " + std::to_string(s.entries.size()) + " objects of class " +
                (s.entries.empty() || s.entries[0].objectClass == RQB_CLASS_STATUS ? "status" : "analog") +
                ":" + list,
            {{"addr", pathText(s.addr)}, {"count", std::to_string(s.entries.size()), true}});
    }
    auto messages = host.portMessages();
    for (; shownPortMessages_ < messages.size(); ++shownPortMessages_) {
        const th::PortMessageRec& m = messages[shownPortMessages_];
        Output::get().event(
            "message", std::string(levelName(m.level)) + "  " + pathText(m.addr) + " " + trimNewline(m.text),
            {{"level", levelName(m.level)}, {"addr", pathText(m.addr)}, {"text", trimNewline(m.text)}});
    }
    for (auto& run : ports_) {
        auto results = run->port->results();
        for (; run->shownResults < results.size(); ++run->shownResults) {
            const ResultRecord& r = results[run->shownResults];
            Output::get().event("result",
                                "result record: msgCode " + std::to_string(r.msgCode) + ", cmdRef " +
                                    u32Text(r.cmdRef) + ", success " + u32Text(r.success),
                                {{"msgCode", std::to_string(r.msgCode), true},
                                 {"cmdRef", u32Text(r.cmdRef), true},
                                 {"success", u32Text(r.success), true}});
        }
    }
}

void Runner::step() {
    int64_t now = monotonicMs();
    for (auto& run : ports_)
        for (const Bytes& packet : run->transport->poll(now))
            run->port->recv(packet);
    drainRecords();
}

void Runner::deliver(size_t index, const Bytes& packet) {
    if (index >= ports_.size()) return;
    ports_[index]->port->recv(packet);
    drainRecords();
}

void Runner::runFor(int milliseconds) {
    int64_t end = monotonicMs() + milliseconds;
    while (monotonicMs() < end) {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    step();
}

bool Runner::sendCommand(uint32_t a, uint32_t b, uint32_t c, bool on, uint32_t ref, std::string* error) {
    // The host delivers a command to the receiver record that subscribed the control.
    for (const th::SubscribeRec& s : th::Host::get().subscriptions())
        for (const SubscriptionEntry& e : s.entries)
            if (e.objectClass == RQB_CLASS_STATUS && (e.mode == 2 || e.mode == 4) && e.a == a && e.b == b &&
                e.c == c) {
                Output::get().event("command",
                                    "operator: control " + tmaText(a, b, c) + (on ? " ON" : " OFF") +
                                        ", cmdRef " + u32Text(ref),
                                    {{"tma", tmaText(a, b, c)},
                                     {"on", on ? "1" : "0", true},
                                     {"cmdRef", u32Text(ref), true}});
                if (!th::command(e.subscriber, 1024, uint16_t(a), uint16_t(b), uint16_t(c), on, ref)) {
                    *error = "the receiver record failed the host's checks";
                    return false;
                }
                return true;
            }
    *error = "no control " + tmaText(a, b, c) + " is subscribed";
    return false;
}

void Runner::showNodeData(PortRun& run, const th::Path& path) {
    run.port->clearSends();
    run.port->fill(path);
    for (const th::Bytes& record : run.port->userData())
        Output::get().event("data", pathText(path) + "  " + describeUserData(record),
                            {{"node", pathText(path)}, {"record", hexBytes(record.data(), record.size())}});
}

void Runner::showTree() {
    for (auto& run : ports_) {
        std::string text = run->port->describeText();
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Output::get().event("tree", line, {{"line", line}});
            th::Path path;
            std::istringstream words(line.substr(0, line.find(';')));
            std::string word;
            while (std::getline(words, word, ','))
                path.push_back(int32_t(std::stoul(word)));
            showNodeData(*run, path);
        }
    }
}

void Runner::showValues() {
    std::map<std::string, th::ValueRec> last;
    for (const th::ValueRec& v : th::Host::get().values()) {
        char key[64];
        std::snprintf(key, sizeof key, "%03u:%03u:%05u/%u", v.value.tmaA, v.value.tmaB, v.value.tmaC,
                      v.value.kind & ~1u);
        last[key] = v;
    }
    Output::get().heading("values the host received (last of each object)");
    for (auto& [key, v] : last) {
        const char* kind = (v.value.kind & ~1) == RQB_KIND_STATUS     ? "status"
                           : (v.value.kind & ~1) == RQB_KIND_ANALOG16 ? "analog16"
                                                                      : "float";
        std::string value = "-";
        if (v.value.bits == 1)
            value = std::to_string(v.value.value[0]);
        else if (v.value.bits == 16)
            value = std::to_string(int16_t(v.value.value[0] | v.value.value[1] << 8));
        else if (v.value.bits == 32) {
            float f;
            std::memcpy(&f, v.value.value, 4);
            value = std::to_string(f);
        }
        std::string quality = v.value.quality == 0 ? "good"
                                                   : std::string(v.value.quality & 1 ? "not valid" : "") +
                                                         (v.value.quality & 8 ? " flagged" : "");
        std::string time = v.hasTime ? timeText(v.time.time) + msText(v.time.ms) : "-";
        char line[256];
        std::snprintf(line, sizeof line, "%-12s %-8s %-12s %-10s %s",
                      tmaText(v.value.tmaA, v.value.tmaB, v.value.tmaC).c_str(), kind, value.c_str(),
                      quality.c_str(), time.c_str());
        Output::get().event("table", line,
                            {{"tma", tmaText(v.value.tmaA, v.value.tmaB, v.value.tmaC)},
                             {"kind", kind},
                             {"value", value},
                             {"quality", std::to_string(v.value.quality), true},
                             {"time", time}});
    }
}

bool Runner::execute(const std::string& command, bool* quit, std::string* error) {
    std::istringstream in(command);
    std::string verb;
    in >> verb;
    *quit = false;
    if (verb.empty()) return true;
    if (verb == "quit" || verb == "exit") {
        *quit = true;
        return true;
    }
    if (verb == "help") {
        Output::get().event("help", "control A:B:C on|off [ref] | describe | fill D,A,P,... | values | quit",
                            {});
        return true;
    }
    if (verb == "describe") {
        showTree();
        return true;
    }
    if (verb == "values") {
        showValues();
        return true;
    }
    if (verb == "fill") {
        std::string list;
        in >> list;
        th::Path path;
        std::istringstream words(list);
        std::string word;
        while (std::getline(words, word, ',')) {
            int64_t v;
            if (!parseNumber(word, INT32_MIN, 0xFFFFFFFFll, &v)) {
                *error = "bad path \"" + list + "\"";
                return false;
            }
            path.push_back(int32_t(uint32_t(v)));
        }
        for (auto& run : ports_) {
            th::Path port = run->port->path();
            if (path.size() >= 3 && std::equal(port.begin(), port.end(), path.begin())) {
                showNodeData(*run, path);
                return true;
            }
        }
        *error = "no port " + list;
        return false;
    }
    if (verb == "control") {
        std::string tma, dir;
        in >> tma >> dir;
        unsigned a, b, c;
        char tail;
        if (std::sscanf(tma.c_str(), "%u:%u:%u%c", &a, &b, &c, &tail) != 3 || (dir != "on" && dir != "off")) {
            *error = "usage: control A:B:C on|off [ref]";
            return false;
        }
        uint32_t ref = nextRef_++;
        std::string refText;
        if (in >> refText) {
            int64_t v;
            if (!parseNumber(refText, 0, 0xFFFFFFFFll, &v)) {
                *error = "bad reference \"" + refText + "\"";
                return false;
            }
            ref = uint32_t(v);
        }
        return sendCommand(a, b, c, dir == "on", ref, error);
    }
    *error = "unknown command \"" + verb + "\" (help lists them)";
    return false;
}

void Runner::tearDown() {
    if (!up_) return;
    up_ = false;
    for (auto& run : ports_)
        run->port->free();
    step();
    th::Host::get().onTrace = nullptr;
    th::Host::get().onValue = nullptr;
    qvsRefSetSink(nullptr, nullptr);
    ports_.clear();
}

} // namespace tmhost
