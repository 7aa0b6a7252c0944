// The end of a run: per port, the traffic, the bad check words, the configured objects that never came
// and the operator's commands with their outcomes.
#include "runner.h"

#include "display.h"
#include "lang.h"
#include "output.h"

namespace tmhost {

namespace {

// "3:7:1-4,9" for the numbers of one a:b, in order.
std::string rangesText(uint8_t a, uint8_t b, const std::vector<uint16_t>& numbers) {
    // A run grows while the numbers stay consecutive and is then written as one item, so the list
    // must be ascending, as parseNumberList leaves it. Two neighbours also print as a range, 5 and
    // 6 as "5-6"; an empty list gives empty text without the a:b prefix.
    std::string text;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        // The sum is an int: after 65535 it is 65536, which no uint16_t equals, so the run ends
        // there instead of wrapping to 0.
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        text += (text.empty() ? std::to_string(a) + ":" + std::to_string(b) + ":" : ",") +
                std::to_string(numbers[i]) + (j > i ? "-" + std::to_string(numbers[j]) : "");
        i = j + 1;
    }
    return text;
}

// In the words the summary counts in (the JSON keeps success and failure).
std::string outcomeText(const std::string& outcome) {
    // An empty outcome is a command still without a result. Outcomes other than success and
    // failure go to tr as they stand.
    return tr(outcome.empty()        ? "waiting"
              : outcome == "success" ? "done"
              : outcome == "failure" ? "failed"
                                     : outcome.c_str());
}

} // namespace

void Runner::showSummary() {
    // A unique_lock, because it has to be released before the taps are called at the end.
    std::unique_lock<std::mutex> lock(mutex_);
    Output& out = Output::get();
    out.heading(tr("summary"));
    for (auto& run : ports_) {
        // Both lists grow together, never for the reader's line and neverJson for the event's
        // field. The JSON starts with its bracket, so a size above 1 means an item is already
        // there and a comma is due.
        std::string never, neverJson = "[";
        uint64_t neverCount = 0;
        for (const ObjectSet& set : run->config.objects) {
            std::vector<uint16_t> missing;
            for (uint16_t n : set.numbers)
                if (!receivedObjects_.count({set.objectClass, set.a, set.b, n})) missing.push_back(n);
            // A complete set adds nothing, which keeps never empty when all objects came; the
            // closing words of the line depend on that.
            if (missing.empty()) continue;
            neverCount += missing.size();
            const char* cls = set.objectClass == HOST_CLASS_STATUS ? "status" : "analog";
            std::string ranges = rangesText(set.a, set.b, missing);
            never += std::string(never.empty() ? "" : "; ") +
                     trf(set.objectClass == HOST_CLASS_STATUS ? "status %s" : "analog %s", ranges.c_str());
            neverJson += std::string(neverJson.size() > 1 ? "," : "") + "{\"class\":\"" + cls +
                         "\",\"objects\":\"" + ranges + "\",\"count\":" + std::to_string(missing.size()) +
                         "}";
        }
        neverJson += "]";
        size_t done = 0, failed = 0, none = 0, waiting = 0, unexpected = 0;
        std::string commandsJson = "[";
        for (const Command& c : run->commands) {
            // Each comparison adds 0 or 1. A command whose outcome matches none of the five still
            // counts in commands.size(), so the parts need not add up to the total.
            done += c.outcome == "success";
            failed += c.outcome == "failure";
            none += c.outcome == "no result";
            waiting += c.outcome.empty();
            unexpected += c.outcome == kNoResultExpected;
            commandsJson += std::string(commandsJson.size() > 1 ? "," : "") + "{\"tma\":\"" +
                            tmaText(c.a, c.b, c.c) + "\",\"on\":" + (c.on ? "true" : "false") +
                            ",\"cmdRef\":" + std::to_string(c.ref) + ",\"outcome\":\"" +
                            (c.outcome.empty() ? "waiting" : c.outcome) + "\"}";
        }
        commandsJson += "]";
        // The %llu format takes exactly unsigned long long, while uint64_t and size_t may be other
        // types on some platforms.
        const auto count = [](uint64_t n) { return (unsigned long long)n; };
        // The parenthesis stays open here so that the count of commands with no result expected
        // can still join the list when it is not zero.
        std::string line =
            trf("%s: frames in %llu, out %llu, bad check words %llu; commands %llu (%llu done, "
                "%llu failed, %llu no result, %llu waiting",
                run->name.c_str(), count(run->framesIn), count(run->framesOut), count(run->badChecks),
                count(run->commands.size()), count(done), count(failed), count(none), count(waiting));
        if (unexpected) line += trf(", %llu no result expected", count(unexpected));
        line += ")";
        line += never.empty() ? tr("; every configured object received")
                              : trf("; configured, never received: %s", never.c_str());
        // Fields flagged true carry text that is JSON already, such as numbers and arrays; plain
        // strings such as tma and outcome below go without the flag.
        out.event("summary", line,
                  {{"framesIn", std::to_string(run->framesIn), true},
                   {"framesOut", std::to_string(run->framesOut), true},
                   {"badChecks", std::to_string(run->badChecks), true},
                   {"neverReceived", neverJson, true},
                   {"neverReceivedCount", std::to_string(neverCount), true},
                   {"commands", commandsJson, true}},
                  run->name);
        for (const Command& c : run->commands)
            out.event("outcome",
                      trf("%s: %s, cmdRef %u: %s", run->name.c_str(),
                          controlSaid(c.a, c.b, c.c, c.on).shown.c_str(), unsigned(c.ref),
                          outcomeText(c.outcome).c_str()),
                      {{"tma", tmaText(c.a, c.b, c.c)},
                       {"on", c.on ? "true" : "false", true},
                       {"cmdRef", std::to_string(c.ref), true},
                       {"outcome", c.outcome.empty() ? "waiting" : c.outcome}},
                      run->name);
    }
    // The taps' parts (the time view) come after the ports', outside the runner's lock.
    lock.unlock();
    for (RunTap* tap : taps_)
        tap->summary();
}

} // namespace tmhost
