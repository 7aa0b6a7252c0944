// Operator commands of the bench host, and the tree and value views.
#include "runner.h"

#include "display.h"
#include "output.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace tmhost {

bool Runner::sendCommand(uint32_t a, uint32_t b, uint32_t c, bool on, uint32_t ref, std::string* error) {
    // The host delivers a command to the receiver record that subscribed the control.
    for (const th::SubscribeRec& s : th::Host::get().subscriptions())
        for (const SubscriptionEntry& e : s.entries)
            if (e.objectClass == HOST_CLASS_STATUS && (e.mode == 2 || e.mode == 4) && e.a == a && e.b == b &&
                e.c == c) {
                Output::get().event("command",
                                    "operator: control " + tmaText(a, b, c) + (on ? " ON" : " OFF") +
                                        ", cmdRef " + std::to_string(ref),
                                    {{"tma", tmaText(a, b, c)},
                                     {"on", on ? "1" : "0", true},
                                     {"cmdRef", std::to_string(ref), true}});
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
        std::string tma = tmaText(v.value.tmaA, v.value.tmaB, v.value.tmaC);
        std::string value = valueText(v.value);
        std::string quality = v.value.quality == 0 ? "good"
                                                   : std::string(v.value.quality & 1 ? "not valid" : "") +
                                                         (v.value.quality & 8 ? " flagged" : "");
        std::string time = v.hasTime ? timeText(v.time.time) + msText(v.time.ms) : "-";
        char line[256];
        std::snprintf(line, sizeof line, "%-12s %-8s %-12s %-10s %s", tma.c_str(), kindName(v.value.kind),
                      value.c_str(), quality.c_str(), time.c_str());
        Output::get().event("table", line,
                            {{"tma", tma},
                             {"kind", kindName(v.value.kind)},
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

} // namespace tmhost
