#include "capture_input.h"

#include "lang.h"

#include <cctype>

namespace tmhost {

bool parseHexLine(const std::string& line, std::string* stamp, Bytes* packet, std::string* reason) {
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
                *reason = trf("not a time stamp or hex bytes: \"%s\" at column %zu", shown.c_str(),
                              size_t(start + 1));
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
            *reason = trf("not a hex digit: '%c' at column %zu", std::isprint((unsigned char)ch) ? ch : '?',
                          size_t(start + (stamp->empty() ? 0 : blank + 1) + i + 1));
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
        *reason = tr("an odd number of hex digits");
    else if (packet->empty())
        *reason = tr("a time stamp and no bytes");
    return reason->empty();
}

namespace {

// Digits at `at` (at most `most`), their value in *v; the count read.
size_t digits(const std::string& s, size_t at, size_t most, int64_t* v) {
    size_t n = 0;
    *v = 0;
    while (at + n < s.size() && n < most && std::isdigit((unsigned char)s[at + n]))
        *v = *v * 10 + (s[at + n++] - '0');
    return n;
}

// A fraction of a second at `at` (".250", ",25"): its milliseconds in *ms; the characters taken, 0 when
// there is no such fraction.
size_t fraction(const std::string& s, size_t at, int64_t* ms) {
    *ms = 0;
    if (at >= s.size() || (s[at] != '.' && s[at] != ',')) return 0;
    int64_t v;
    size_t n = digits(s, at + 1, 9, &v);
    if (n == 0) return 0;
    for (size_t i = n; i < 3; ++i)
        v *= 10;
    for (size_t i = 3; i < n; ++i)
        v /= 10;
    *ms = v;
    return n + 1;
}

// "HH:MM[:SS[.fff]]" from `at` to the end: ms since midnight, or -1.
int64_t timeOfDay(const std::string& s, size_t at) {
    int64_t h, m, sec = 0, frac = 0;
    if (digits(s, at, 2, &h) != 2 || at + 2 >= s.size() || s[at + 2] != ':') return -1;
    at += 3;
    if (digits(s, at, 2, &m) != 2) return -1;
    at += 2;
    if (at < s.size() && s[at] == ':') {
        if (digits(s, at + 1, 2, &sec) != 2) return -1;
        at += 3;
        at += fraction(s, at, &frac);
    }
    if (at != s.size() || h > 23 || m > 59 || sec > 60) return -1;
    return ((h * 60 + m) * 60 + sec) * 1000 + frac;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysOf(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400, yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

} // namespace

int64_t stampTimeMs(const std::string& s, int64_t previousMs) {
    const int64_t kDay = 86400000;
    int64_t y, mo, d;
    if (digits(s, 0, 4, &y) == 4 && s.size() > 10 && s[4] == '-' && digits(s, 5, 2, &mo) == 2 &&
        s[7] == '-' && digits(s, 8, 2, &d) == 2 && s[10] == 'T') {
        const int64_t t = timeOfDay(s, 11);
        if (t < 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || y < 1970) return -1;
        return daysOf(y, mo, d) * kDay + t;
    }
    if (s.find(':') != std::string::npos) {
        const int64_t t = timeOfDay(s, 0);
        if (t < 0) return -1;
        const int64_t day = previousMs > 0 ? previousMs / kDay : 0;
        int64_t ms = day * kDay + t;
        if (previousMs > 0 && ms < previousMs - kDay / 2) ms += kDay;
        if (previousMs > 0 && ms > previousMs + kDay / 2 && ms >= kDay) ms -= kDay;
        return ms;
    }
    // Unix seconds, as packet capture tools print them: at least nine digits.
    int64_t seconds, frac;
    const size_t n = digits(s, 0, 12, &seconds);
    if (n < 9) return -1;
    if (n + fraction(s, n, &frac) != s.size()) return -1;
    return seconds * 1000 + frac;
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
