#include "decode.h"

#include "output.h"
#include "prompt.h"
#include "runner.h"
#include "session.h"

#include <cctype>
#include <cstdio>
#include <fstream>

namespace tmhost {

namespace {

// "12:00:01.250 FA CE 01 ..." or "FACE01...": hex bytes, optionally behind a time stamp. false with the
// reason when the line holds something else; comments (#) and blank lines give false and no reason.
bool parseLine(const std::string& line, std::string* stamp, Bytes* packet, std::string* reason) {
    reason->clear();
    std::string text = line;
    size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return false;
    text = text.substr(start);
    stamp->clear();
    size_t blank = text.find_first_of(" \t");
    if (blank != std::string::npos) {
        std::string first = text.substr(0, blank);
        bool hexWord = first.size() == 2 && std::isxdigit((unsigned char)first[0]) &&
                       std::isxdigit((unsigned char)first[1]);
        if (!hexWord && first.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
            // A time stamp is digits and separators (12:00:01.250, 2026-12-18T12:00:01); any other first
            // word is junk, not a stamp to skip.
            if (first.find_first_not_of("0123456789:.,-T") != std::string::npos ||
                first.find_first_of("0123456789") == std::string::npos) {
                std::string shown = first.substr(0, 20);
                for (char& ch : shown)
                    if (!std::isprint((unsigned char)ch)) ch = '?';
                *reason =
                    "not a time stamp or hex bytes: \"" + shown + "\" at column " + std::to_string(start + 1);
                return false;
            }
            *stamp = first;
            text = text.substr(blank + 1);
        }
    }
    packet->clear();
    int half = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == ' ' || ch == '\t' || ch == '\r') continue;
        if (!std::isxdigit((unsigned char)ch)) {
            *reason = std::string("not a hex digit: '") + (std::isprint((unsigned char)ch) ? ch : '?') +
                      "' at column " + std::to_string(start + (stamp->empty() ? 0 : blank + 1) + i + 1);
            return false;
        }
        int v = std::isdigit((unsigned char)ch) ? ch - '0' : std::toupper((unsigned char)ch) - 'A' + 10;
        if (half < 0) {
            half = v;
        } else {
            packet->push_back(uint8_t(half << 4 | v));
            half = -1;
        }
    }
    if (half >= 0)
        *reason = "an odd number of hex digits";
    else if (packet->empty())
        *reason = "a time stamp and no bytes";
    return reason->empty();
}

} // namespace

int decodeCapture(const std::string& path, const std::string& driverPath, const std::string& password,
                  bool checkWords) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "tmhost: %s: cannot read the file\n", path.c_str());
        return 2;
    }
    Station station;
    PortConfig port;
    port.d = 1;
    port.a = 1;
    port.p = 1;
    port.linkState = 0;
    port.transport.kind = "none";
    ConfigNode xalt{"TMO_XALT", 0, {}, {}};
    ConfigNode rqb{"TMO_QRBUS", 0, {{"qrbUseCrc", checkWords ? "1" : "0"}}, {}};
    if (!password.empty()) rqb.props.emplace_back("qrbPassw", password);
    port.devices = {xalt, rqb};
    station.ports.push_back(port);
    Runner runner;
    std::string error;
    if (!runner.setUp(station, driverPath, &error)) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 1;
    }
    std::string line, stamp, reason;
    int number = 0;
    Bytes packet;
    while (!interrupted() && std::getline(in, line)) {
        ++number;
        if (line.size() > 1 << 20) {
            reason = "a line of more than 1 MiB";
            line.clear();
        } else if (parseLine(line, &stamp, &packet, &reason)) {
            reason.clear();
        } else if (reason.empty()) {
            continue;
        }
        if (!reason.empty()) {
            std::string text = path + ":" + std::to_string(number) + ": not a hex packet: " + reason;
            Output::get().event("error", text,
                                {{"text", text}, {"line", std::to_string(number), true}, {"reason", reason}});
            continue;
        }
        Output::get().event("packet",
                            "line " + std::to_string(number) + (stamp.empty() ? "" : " at " + stamp) + ", " +
                                std::to_string(packet.size()) + " bytes",
                            {{"line", std::to_string(number), true},
                             {"stamp", stamp},
                             {"bytes", hexBytes(packet.data(), packet.size())}});
        runner.deliver(0, packet);
    }
    runner.showSummary();
    runner.tearDown();
    return interrupted() ? kInterrupted : 0;
}

} // namespace tmhost
