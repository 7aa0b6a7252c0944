// The field on purpose: actions that make a simulated device misbehave, the same text at the prompt, in
// --exec, on standard input and on a stand-alone simulator's standard input. Each action changes the
// knob its setting starts (the device clock is `skew`, the time packets' delay `jitter`), so a run
// started with a setting and one moved to it by an action behave alike.
#include "runner.h"

#include "lang.h"
#include "output.h"
#include "simulator.h"

#include <cctype>
#include <sstream>

namespace tmhost {

const char* const kFieldActions =
    "status N on|off|auto | analog N VALUE|auto | quality N BITS|auto | stamp invalid|minute N|normal | "
    "control refuse|delay MS|ignore|normal | clock [+|-]N[ms|s|h|w] | clock reset | jitter MS | "
    "badcrc N | silent on|off";

namespace {

// Splits at any run of white space, so an empty or blank line gives no words.
std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// "+2h", "-1500", "1024w", "30s": a signed amount of time in ms (no unit: ms).
bool parseClockMove(const std::string& text, int64_t* ms) {
    // "ms" must come before "s", because "5ms" ends in "s" as well and would be refused with "5m"
    // left as its number. "+2h" becomes 2 * 3600000 = 7200000.
    static const std::pair<const char*, int64_t> units[] = {
        {"ms", 1}, {"s", 1000}, {"h", 3600000}, {"w", 7 * 86400000ll}};
    for (const auto& [unit, scale] : units) {
        const std::string u = unit;
        // The text must be longer than the unit, so `number` has at least one character and back()
        // is valid. Dividing the limits by the scale keeps n * scale within kMaxSkewMs, so the
        // product cannot overflow.
        if (text.size() > u.size() && text.compare(text.size() - u.size(), u.size(), u) == 0) {
            std::string number = text.substr(0, text.size() - u.size());
            int64_t n;
            if (!std::isdigit(static_cast<unsigned char>(number.back())) ||
                !parseNumber(number, -kMaxSkewMs / scale, kMaxSkewMs / scale, &n))
                return false;
            *ms = n * scale;
            return true;
        }
    }
    return parseNumber(text, -kMaxSkewMs, kMaxSkewMs, ms);
}

std::string signedMs(int64_t ms) {
    return (ms >= 0 ? "+" : "") + std::to_string(ms) + " ms";
}

} // namespace

// Returns true with `said` filled, or false with `error` filled. `error` is cleared first because
// its being empty after actOnDevice is what marks a verb nobody knew.
bool Simulator::act(const std::vector<std::string>& words, std::string* said, std::string* error) {
    error->clear();
    const std::string verb = words.empty() ? "" : words[0];
    if (verb == "clock") {
        int64_t move = 0;
        if (words.size() == 2 && words[1] == "reset") {
            // A reset is worked out as a move too, so it shares the limit check and the message
            // below. With a configured skew of 1000 and a current one of 7201000 the move is
            // -7200000.
            move = configuredSkewMs_ - skewMs_;
        } else if (words.size() != 2 || !parseClockMove(words[1], &move)) {
            *error = tr(
                "usage: clock [+|-]N[ms|s|h|w] (moves the device clock: +2h, -1500, 1024w) or clock reset");
            return false;
        }
        // Moves add up, so two moves of "+2h" put the clock 4 hours ahead. The sum is therefore
        // checked as well as the single move, and before it is stored, so a refused move leaves
        // the clock as it was.
        if (skewMs_ + move < -kMaxSkewMs || skewMs_ + move > kMaxSkewMs) {
            *error = trf("clock %s: the device clock would be more than %lld s off the real one",
                         words[1].c_str(), (long long)(kMaxSkewMs / 1000));
            return false;
        }
        skewMs_ += move;
        *said = trf("clock moved %s: the device clock now runs %s off the real one (skew %lld)",
                    signedMs(move).c_str(), signedMs(skewMs_).c_str(), (long long)skewMs_);
        return true;
    }
    if (verb == "jitter") {
        int64_t ms;
        if (words.size() != 2 || !parseNumber(words[1], 0, kMaxJitterMs, &ms)) {
            *error = trf("usage: jitter MS (0 to %lld: each time packet delayed up to MS)",
                         (long long)kMaxJitterMs);
            return false;
        }
        // Only the delay changes; the seed in use is passed on again.
        setJitter(ms, jitterSeed_);
        *said = ms ? trf("jitter %lld: each time packet delayed 0 to %lld ms (seed %llu)", (long long)ms,
                         (long long)ms, (unsigned long long)jitterSeed_)
                   : tr("jitter 0: time packets go out when taken");
        return true;
    }
    if (verb == "silent") {
        if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) {
            *error = tr("usage: silent on|off");
            return false;
        }
        silent_ = words[1] == "on";
        *said = silent_ ? tr("silent: sends nothing and answers nothing until `silent off`")
                        : tr("silent off: sending again");
        return true;
    }
    // actOnDevice leaves a reason in `error` when it recognises the verb but not its arguments.
    // That reason is kept, and the general message with the list of actions is used only when
    // there is none.
    if (!verb.empty() && actOnDevice(words, said, error)) return true;
    if (error->empty()) *error = trf("unknown field action \"%s\" (%s)", verb.c_str(), kFieldActions);
    return false;
}

// The leading word "field" is optional, so a line written for the bench host's prompt, less its
// port, works here too. An empty line ends in the unknown action message.
bool simulatorCommand(Simulator& sim, const std::string& line, std::string* said, std::string* error) {
    std::vector<std::string> words = wordsOf(line);
    if (!words.empty() && words[0] == "field") words.erase(words.begin());
    return sim.act(words, said, error);
}

bool Runner::field(const std::string& line, std::string* said, std::string* error) {
    std::vector<std::string> words = wordsOf(line);
    if (!words.empty() && words[0] == "field") words.erase(words.begin());
    th::Path path;
    // At least two words are needed, the port and a verb; whether the verb has its arguments is
    // left to the simulator.
    if (words.size() < 2 || !parsePath(words[0], &path)) {
        *error = trf("usage: field D,A,P ACTION (%s)", kFieldActions);
        return false;
    }
    // The first port with this path takes the action, and the loop does not look further.
    for (auto& run : ports_) {
        if (run->port->path() != path) continue;
        Simulator* sim = run->transport->simulator();
        if (!sim) {
            *error = run->config.transport.kind == "udp"
                         ? trf("field %s: the port has no built-in simulator (a udp port: give the action to "
                               "its `tmhost simulate` on that one's standard input)",
                               words[0].c_str())
                         : trf("field %s: the port has no built-in simulator (its transport is %s)",
                               words[0].c_str(), run->config.transport.kind.c_str());
            return false;
        }
        // With the port removed, the verb stands first, where Simulator::act expects it.
        words.erase(words.begin());
        if (!sim->act(words, said, error)) {
            *error = trf("field %s: %s", run->name.c_str(), error->c_str());
            return false;
        }
        *said = trf("%s field: %s", run->name.c_str(), said->c_str());
        // The event is written only for an action that succeeded; a refusal goes back to the
        // caller in `error` alone.
        Output::get().event("field", *said, {{"text", *said}}, run->name);
        return true;
    }
    *error = trf("no port %s", words[0].c_str());
    return false;
}

} // namespace tmhost
