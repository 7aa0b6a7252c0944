// Small conversions for tests: hex text and DevAddr paths.
#include "testhost/testhost.h"

#include <stdexcept>

namespace th {

// Stops at the first -1 or after 16 words, so a full address needs no terminator. {1, 5, -1} gives
// a path of two; null gives an empty one.
Path pathOf(const int32_t* devAddr) {
    Path path;
    if (!devAddr) return path;
    for (int i = 0; i < 16 && devAddr[i] != -1; ++i)
        path.push_back(devAddr[i]);
    return path;
}

namespace {
int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

Bytes hex(const std::string& text) {
    Bytes bytes;
    // The first digit of a pair waits here, with -1 for none. Blanks are skipped even inside a
    // pair, so "4 1" and "41" both give 0x41.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        const int d = digit(c);
        if (d < 0) throw std::invalid_argument("not a hex digit in \"" + text + "\"");
        if (high < 0) {
            high = d;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    // A digit still waiting means that the last byte is only half given.
    if (high >= 0) throw std::invalid_argument("odd number of hex digits in \"" + text + "\"");
    return bytes;
}

std::string hexText(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) text += ' ';
        // Both digits are written even for small values, 0A for 10, so hex() can read the text
        // back.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

} // namespace th
