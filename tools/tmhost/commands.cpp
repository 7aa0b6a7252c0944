// Operator commands of the bench host, and the tree and value views.
#include "runner.h"

#include "bench_clock.h"
#include "display.h"
#include "lang.h"
#include "output.h"
#include "simulator.h"

#include <atomic>
#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <tuple>

namespace tmhost {

namespace {

const char* kHelp =
    "control A:B:C on|off [ref] | describe | fill D,A,P,... | values | link D,A,P STATE | "
    "filter [WHAT...|all] | advance SECONDS | wait SECONDS | summary | field D,A,P ACTION | help | quit";

// What `advance` moves, for help and for the command's own line.
std::string advanceMoves() {
    return pcClockServesDriver()
               ? "the tick counter and the PC clock the driver sees, the watchdogs' clock and the built-in "
                 "simulators' clocks, together"
               : "the watchdogs' clock and the built-in simulators' schedule; not the driver's tick counter "
                 "or PC clock, which are this computer's own here";
}

} // namespace

// One bad part fails the whole path, and path then still holds the parts before it, so callers use
// it on success alone.
bool parsePath(const std::string& text, th::Path* path) {
    path->clear();
    std::istringstream words(text);
    std::string word;
    while (std::getline(words, word, ',')) {
        int64_t v;
        // Takes signed and unsigned spellings of the same 32 bits: 4294967295 and -1 both end up
        // as -1.
        if (!parseNumber(word, INT32_MIN, 0xFFFFFFFFll, &v)) return false;
        path->push_back(int32_t(uint32_t(v)));
    }
    return !path->empty();
}

bool Runner::sendCommand(uint32_t a, uint32_t b, uint32_t c, bool on, int64_t givenRef, std::string* error) {
    std::string tma = tmaText(a, b, c);
    Control control{nullptr, nullptr, false};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = controls_.find({a, b, c});
        if (it != controls_.end()) control = it->second;
    }
    // Without a reference given, an ordinary control gets the bench host's next one, so that its result
    // record comes back; an additional control gets none, since a reference would only start the
    // device's lock-out, which no result ends.
    const bool given = givenRef >= 0;
    const uint32_t ref = given ? uint32_t(givenRef) : control.additional ? 0 : nextRef_++;
    const std::string what = trf("%s, cmdRef %u", controlSaid(a, b, c, on).shown.c_str(), unsigned(ref));
    RqbSubscriber* subscriber = control.subscriber;
    PortRun* run = control.run;
    if (!subscriber) {
        // An outcome of a well-formed command, shown as an error but not a mistake in the script.
        const std::string english = "no result for " + controlSaid(a, b, c, on).english + ", cmdRef " +
                                    std::to_string(ref) + ": control " + tma +
                                    " is not configured (no subscription of the driver names it)";
        Output::get().event("error",
                            trf("no result for %s: control %s is not configured (no subscription of the "
                                "driver names it)",
                                what.c_str(), tma.c_str()),
                            {{"text", english}});
        return true;
    }
    // The driver reports no result for a command without a reference, nor for an additional control
    // (one frame, then idle at once). A command with a reference starts the device's lock-out in both
    // cases: only a result record ends it early, so after an additional control it holds its full 20 s.
    const bool expectsResult = ref != 0 && !control.additional;
    std::string lockedBy, lockedByShown;
    if (run) {
        std::lock_guard<std::mutex> lock(mutex_);
        int64_t now = clock_.nowMs();
        Command command{
            a, b, c, ref, on, control.additional, now, run->framesIn, expectsResult ? "" : kNoResultExpected,
            ""};
        for (const Command& earlier : run->commands)
            if (ref != 0 && earlier.ref != 0 && earlier.lockedBy.empty() &&
                now - earlier.sentMs < kResultTimeoutMs && (earlier.outcome.empty() || earlier.additional)) {
                const Said said = trBoth(
                    earlier.additional ? "control %s cmdRef %u (an additional control: no result ends its "
                                         "lock-out)"
                                       : "control %s cmdRef %u, which had no result yet",
                    tmaText(earlier.a, earlier.b, earlier.c).c_str(), unsigned(earlier.ref));
                command.lockedBy = said.english;
                command.lockedByShown = said.shown;
            }
        lockedBy = command.lockedBy;
        lockedByShown = command.lockedByShown;
        run->commands.push_back(command);
    }
    std::string note;
    if (control.additional)
        note = tr(ref != 0 ? " (an additional control: one command frame, no result expected; its reference "
                             "starts the device's 20 s lock-out)"
                  : given  ? " (an additional control: one command frame, no result expected; without a "
                             "reference, no lock-out)"
                           : " (an additional control: one command frame, no result expected; no reference "
                             "unless one is given, so no lock-out)");
    else if (ref == 0)
        note = tr(" (cmdRef 0: the host asks for no result)");
    else if (!given)
        note = tr(" (the bench host's reference)");
    if (!lockedBy.empty())
        note += trf("; likely refused: the lock-out of the earlier command %s", lockedByShown.c_str());
    Output::get().event("command",
                        (run ? run->name + " " : "") + trf("operator: %s%s", what.c_str(), note.c_str()),
                        {{"tma", tma},
                         {"on", on ? "true" : "false", true},
                         {"cmdRef", std::to_string(ref), true},
                         {"expectsResult", expectsResult ? "true" : "false", true},
                         {"lockOutMs", std::to_string(ref ? kResultTimeoutMs : 0), true},
                         {"lockedBy", lockedBy.empty() ? "null" : jsonString(lockedBy), true}},
                        run ? run->name : "");
    if (!th::command(subscriber, 1024, uint16_t(a), uint16_t(b), uint16_t(c), on, ref)) {
        *error = tr("the receiver record failed the host's checks");
        return false;
    }
    return true;
}

void Runner::showNodeData(PortRun& run, const th::Path& path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        run.userData.clear();
        run.collecting = true;
    }
    run.port->fill(path);
    std::vector<th::Bytes> records;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        run.collecting = false;
        records.swap(run.userData);
    }
    // One number a fill, so that a reader can tell one fill's rows from the next (the console replaces them).
    static std::atomic<unsigned> fills{0};
    const std::string fill = std::to_string(++fills), count = std::to_string(records.size());
    for (const th::Bytes& record : records)
        Output::get().event("data", pathText(path) + "  " + describeUserData(record),
                            {{"node", pathText(path)},
                             {"record", hexBytes(record.data(), record.size())},
                             {"decoded", userDataJson(record), true},
                             {"fill", fill, true},
                             {"rows", count, true}},
                            run.name);
}

// Prints each line of the port's description, then tries the text before the first ';' as a node
// address and shows that node's data below it. A line without ';' is tried as a whole.
void Runner::showTree() {
    for (auto& run : ports_) {
        std::string text = run->port->describeText();
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Output::get().event("tree", line, {{"line", line}}, run->name);
            th::Path path;
            // A line the bench host cannot read as a node address is shown, not filled.
            if (parsePath(line.substr(0, line.find(';')), &path)) showNodeData(*run, path);
        }
    }
}

void Runner::showValues() {
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, th::ValueRec> last;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        last = lastValues_;
    }
    Output::get().heading(tr("values the host received (last of each object)"));
    for (auto& [key, v] : last) {
        std::string tma = tmaText(v.value.tmaA, v.value.tmaB, v.value.tmaC);
        std::string value = valueText(v.value);
        std::string quality = qualityText(v.value.quality);
        std::string time = v.hasTime ? timeText(v.time.time) + msText(v.time.ms) : "-";
        // Columns by characters: the kind and quality are in the bench host's language.
        const std::string line = padShown(tma, 12) + " " + padShown(kindShown(v.value.kind), 8) + " " +
                                 padShown(value, 12) + " " + padShown(qualityShown(v.value.quality), 10) +
                                 " " + time;
        Output::get().event("table", line,
                            {{"tma", tma},
                             {"kind", kindName(v.value.kind)},
                             {"value", valueJson(v.value), true},
                             {"quality", std::to_string(v.value.quality), true},
                             {"qualityText", quality},
                             {"time", v.hasTime ? jsonString(time) : "null", true},
                             {"stateCode", std::to_string(v.stateCode), true}});
    }
}

bool Runner::execute(const std::string& command, bool* quit, std::string* error) {
    std::istringstream in(command);
    std::string verb;
    in >> verb;
    *quit = false;
    if (verb.empty() || verb[0] == '#') return true;
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    auto seconds = [&](int64_t* n) {
        if (words.size() == 1 && parseNumber(words[0], 0, 86400, n)) return true;
        *error = trf("usage: %s SECONDS (0 to 86400)", verb.c_str());
        return false;
    };
    if (verb == "quit" || verb == "exit") {
        *quit = true;
        return true;
    }
    if (verb == "help") {
        const std::string text =
            trf("%s; advance N moves %s N s on; field actions on a built-in simulator: %s", kHelp,
                tr(advanceMoves()).c_str(), kFieldActions);
        Output::get().event("help", text, {{"text", text}});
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
    if (verb == "summary") {
        showSummary();
        return true;
    }
    if (verb == "wait") {
        int64_t n;
        if (!seconds(&n)) return false;
        runFor(int(n * 1000));
        return true;
    }
    if (verb == "advance") {
        int64_t n;
        if (!seconds(&n)) return false;
        clock_.advance(n * 1000);
        advanceDriverClocks(n * 1000);
        Output::get().event("host",
                            trf("advance: %s moved %lld s on", tr(advanceMoves()).c_str(), (long long)n),
                            {{"command", "advance"}, {"seconds", std::to_string(n), true}});
        step();
        return true;
    }
    if (verb == "filter") {
        Output::Filter filter = Output::get().filter();
        if (!words.empty() && !Output::parseFilter(words, &filter, error)) return false;
        Output::get().setFilter(filter);
        const std::string text = Output::filterText(filter);
        Output::get().event("host", trf("showing %s", tr(text).c_str()),
                            {{"command", "filter"}, {"text", "showing " + text}});
        return true;
    }
    if (verb == "link") {
        int64_t state;
        th::Path path;
        if (words.size() != 2 || !parsePath(words[0], &path) ||
            !parseNumber(words[1], INT32_MIN, INT32_MAX, &state)) {
            *error = tr("usage: link D,A,P STATE (0 down, other values up)");
            return false;
        }
        for (auto& run : ports_) {
            if (run->port->path() != path) continue;
            int32_t old = run->config.linkState;
            run->config.linkState = int32_t(state);
            run->port->setLinkState(int32_t(state));
            Output::get().event("link",
                                trf("%s link %s -> %s", run->name.c_str(), linkText(old).c_str(),
                                    linkText(int32_t(state)).c_str()),
                                {{"state", std::to_string(state), true}, {"was", std::to_string(old), true}},
                                run->name);
            return true;
        }
        *error = trf("no port %s", words[0].c_str());
        return false;
    }
    if (verb == "fill") {
        th::Path path;
        if (words.size() != 1 || !parsePath(words[0], &path)) {
            *error = tr("usage: fill D,A,P,... (a node address as describe shows it)");
            return false;
        }
        for (auto& run : ports_) {
            th::Path port = run->port->path();
            if (path.size() >= 3 && std::equal(port.begin(), port.end(), path.begin())) {
                showNodeData(*run, path);
                return true;
            }
        }
        *error = trf("no port %s", words[0].c_str());
        return false;
    }
    if (verb == "field") {
        std::string said;
        return field(command, &said, error);
    }
    if (verb == "control") {
        unsigned a, b, c;
        char tail;
        if (words.size() < 2 || words.size() > 3 ||
            std::sscanf(words[0].c_str(), "%u:%u:%u%c", &a, &b, &c, &tail) != 3 ||
            (words[1] != "on" && words[1] != "off") || a > 0xFFFF || b > 0xFFFF || c > 0xFFFF) {
            *error = tr("usage: control A:B:C on|off [ref]");
            return false;
        }
        int64_t ref = -1; // none given
        if (words.size() == 3 && !parseNumber(words[2], 0, 0xFFFFFFFFll, &ref)) {
            *error = trf("bad reference \"%s\"", words[2].c_str());
            return false;
        }
        return sendCommand(a, b, c, words[1] == "on", ref, error);
    }
    *error = trf("unknown command \"%s\" (help lists them)", verb.c_str());
    return false;
}

} // namespace tmhost
