// The end of a run: per port, the traffic, the bad check words, the configured objects that never came
// and the operator's commands with their outcomes.
#include "runner.h"

#include "output.h"

namespace tmhost {

namespace {

// "3:7:1-4,9" for the numbers of one a:b, in order.
std::string rangesText(uint8_t a, uint8_t b, const std::vector<uint16_t>& numbers) {
    // Runs are found only between neighbours that differ by exactly one, so the numbers must be
    // ascending and without duplicates; an empty vector gives an empty text. For a=3, b=7 and {5,
    // 6, 8} the first pass writes "3:7:5-6" and the second adds ",8".
    std::string text;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        // The sum is computed as int, so after 65535 it is 65536 and does not wrap round to 0.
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
    // An empty outcome means no answer has come yet. Texts other than success and failure, such as
    // "no result", pass unchanged.
    return outcome.empty()        ? "waiting"
           : outcome == "success" ? "done"
           : outcome == "failure" ? "failed"
                                  : outcome;
}

} // namespace

void Runner::showSummary() {
    // A unique_lock, because the lock must be given up before the end of the method, ahead of the
    // taps' summaries.
    std::unique_lock<std::mutex> lock(mutex_);
    Output& out = Output::get();
    out.heading("summary");
    for (auto& run : ports_) {
        // The JSON text starts with its bracket, so a size above 1 tells that an element is
        // already there and a comma is due.
        std::string never, neverJson = "[";
        uint64_t neverCount = 0;
        for (const ObjectSet& set : run->config.objects) {
            std::vector<uint16_t> missing;
            // The key holds class, a, b and number but no port, so ports that configure the same
            // object get the same answer for it.
            for (uint16_t n : set.numbers)
                if (!receivedObjects_.count({set.objectClass, set.a, set.b, n})) missing.push_back(n);
            if (missing.empty()) continue;
            // Counts objects, not sets: two sets lacking 3 and 4 objects give 7.
            neverCount += missing.size();
            const char* cls = set.objectClass == HOST_CLASS_STATUS ? "status" : "analog";
            // The missing numbers keep the order of the set, so a received one splits a range: 1-5
            // configured with 3 received reads "1-2,4-5".
            std::string ranges = rangesText(set.a, set.b, missing);
            never += std::string(never.empty() ? "" : "; ") + cls + " " + ranges;
            neverJson += std::string(neverJson.size() > 1 ? "," : "") + "{\"class\":\"" + cls +
                         "\",\"objects\":\"" + ranges + "\",\"count\":" + std::to_string(missing.size()) +
                         "}";
        }
        neverJson += "]";
        size_t done = 0, failed = 0, none = 0, waiting = 0, unexpected = 0;
        std::string commandsJson = "[";
        for (const Command& c : run->commands) {
            // Each comparison adds 0 or 1. An outcome that matches none of the five tests still
            // counts in the total of commands, so the parts need not add up to it.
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
        // The count of unexpected results is added only when it is not zero; the other four are
        // printed even at zero.
        std::string line =
            run->name + ": frames in " + std::to_string(run->framesIn) + ", out " +
            std::to_string(run->framesOut) + ", bad check words " + std::to_string(run->badChecks) +
            "; commands " + std::to_string(run->commands.size()) + " (" + std::to_string(done) + " done, " +
            std::to_string(failed) + " failed, " + std::to_string(none) + " no result, " +
            std::to_string(waiting) + " waiting" +
            (unexpected ? ", " + std::to_string(unexpected) + " " + kNoResultExpected : "") + ")";
        // A port without configured objects also gets the "every configured object received" text,
        // since nothing can be missing.
        line +=
            never.empty() ? "; every configured object received" : "; configured, never received: " + never;
        // Numbers and the arrays built above are passed with true, plain texts without it.
        out.event("summary", line,
                  {{"framesIn", std::to_string(run->framesIn), true},
                   {"framesOut", std::to_string(run->framesOut), true},
                   {"badChecks", std::to_string(run->badChecks), true},
                   {"neverReceived", neverJson, true},
                   {"neverReceivedCount", std::to_string(neverCount), true},
                   {"commands", commandsJson, true}},
                  run->name);
        // A second pass over the commands, so that the port's totals come out before the single
        // outcomes.
        for (const Command& c : run->commands)
            out.event("outcome",
                      run->name + ": control " + tmaText(c.a, c.b, c.c) + (c.on ? " ON" : " OFF") +
                          ", cmdRef " + std::to_string(c.ref) + ": " + outcomeText(c.outcome),
                      {{"tma", tmaText(c.a, c.b, c.c)},
                       {"on", c.on ? "true" : "false", true},
                       {"cmdRef", std::to_string(c.ref), true},
                       {"outcome", c.outcome.empty() ? "waiting" : c.outcome}},
                      run->name);
    }
    // The taps' parts (the time view) come after the ports', outside the runner's lock.
    lock.unlock();
    // TimeView, for one, takes its own mutex in summary(); with the runner's lock released, the
    // two are not nested here.
    for (RunTap* tap : taps_)
        tap->summary();
}

} // namespace tmhost
