/*
 * Decodes one line of hex text into a packet and picks port numbers out of a recording's comment.
 * The two functions share no state and do no input of their own: readText hands over lines it has
 * already split. A line's outcome lies in the return value and the reason together, where false
 * with an empty reason means that the line holds nothing to decode.
 */
#include "capture_input.h"

#include <cctype>

namespace tmhost {

bool parseHexLine(const std::string& line, std::string* stamp, Bytes* packet, std::string* reason) {
    reason->clear();
    std::string text = line;
    size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    size_t start = text.find_first_not_of(" \t\r");
    // Blank or comment only. The stamp and packet have not been touched yet.
    if (start == std::string::npos) return false;
    text = text.substr(start);
    stamp->clear();
    size_t blank = text.find_first_of(" \t");
    if (blank != std::string::npos) {
        std::string first = text.substr(0, blank);
        // A first word made of hex digits is data, whatever its length: "12 34" is two bytes,
        // while "12:00:01 34" is a stamp and one byte.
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
    // The high digit waiting for its partner, or -1. Blanks do not reset it, so "4 5" gives 0x45.
    int half = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == ' ' || ch == '\t' || ch == '\r') continue;
        if (!std::isxdigit((unsigned char)ch)) {
            *reason = std::string("not a hex digit: '") + (std::isprint((unsigned char)ch) ? ch : '?') +
                      "' at column " + std::to_string(start + (stamp->empty() ? 0 : blank + 1) + i + 1);
            return false;
        }
        // For 'c' this is 67 - 65 + 10 = 12; after a 4 the byte becomes 0x4C.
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

// Reads the numbers right after the words "host ports", parted by blanks or commas, and stops at
// the first thing that is not a port: "host ports 1024, 1025; x" gives 1024 and 1025.
std::set<uint16_t> recordingHostPorts(const std::string& comment) {
    std::set<uint16_t> ports;
    const std::string key = "host ports";
    size_t at = comment.find(key);
    if (at == std::string::npos) return ports;
    at += key.size();
    while (at < comment.size()) {
        while (at < comment.size() && (comment[at] == ' ' || comment[at] == ','))
            ++at;
        unsigned long v = 0;
        size_t digits = 0;
        // Six digits are enough to see that a number is over 65535, and the cap keeps v from
        // overflowing.
        while (at < comment.size() && std::isdigit((unsigned char)comment[at]) && digits < 6) {
            v = v * 10 + unsigned(comment[at++] - '0');
            ++digits;
        }
        if (!digits || v == 0 || v > 65535) break;
        ports.insert(uint16_t(v));
    }
    return ports;
}

} // namespace tmhost
