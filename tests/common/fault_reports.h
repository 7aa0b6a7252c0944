// The fault reports of the driver's guards, as the host's logs show them.
#pragma once

#include <algorithm>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace tc {

// The report of a named guard for a read of the address 0x34, the one the faulting host routines read.
inline std::string reportOf(const char* guard) {
    return std::string("RQ-BUS: EXCEPTION FILTER - ") + guard +
           "\\(\\): Exception C0000005 at [0-9A-F]{8,16} Read failure of address 00000034 \n";
}
inline size_t countReports(const std::string& log, const char* guard) {
    const std::regex one(reportOf(guard));
    return size_t(std::distance(std::sregex_iterator(log.begin(), log.end(), one), std::sregex_iterator()));
}

// The reports found in the error and the debug log, as "guard (log) xN", or "none".
inline std::string reportsSeen(const std::string& errors, const std::string& debugs) {
    std::string seen;
    const std::regex report("EXCEPTION FILTER - ([^(]*)\\(\\)");
    for (const auto& [log, text] : {std::pair<const char*, const std::string&>{"error log", errors},
                                    std::pair<const char*, const std::string&>{"debug log", debugs}}) {
        std::vector<std::pair<std::string, int>> counted;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), report); it != std::sregex_iterator();
             ++it) {
            const std::string guard = (*it)[1];
            auto found =
                std::find_if(counted.begin(), counted.end(), [&](const auto& g) { return g.first == guard; });
            if (found == counted.end())
                counted.emplace_back(guard, 1);
            else
                ++found->second;
        }
        for (const auto& [guard, n] : counted)
            seen += (seen.empty() ? "" : ", ") + guard + " (" + log + ") x" + std::to_string(n);
    }
    return seen.empty() ? "none" : seen;
}

} // namespace tc
