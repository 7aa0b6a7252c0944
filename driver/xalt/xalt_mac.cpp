// The unit address filter: six hexadecimal bytes, written together or separated by '.', ':' or blanks.
#include "xalt/xalt.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads the text like scanf with "%02X" fields between the given separator (0: none; a blank matches any
// run of white space, none included). A field skips white space and takes one or two hex digits; no sign
// or prefix, so a dash can never read as a negative field. Returns the fields read.
int scanMac(const char* text, char separator, uint8_t out[6]) {
    const char* p = text;
    for (int field = 0; field < 6; ++field) {
        if (field > 0 && separator == ' ') {
            while (isBlank(*p))
                ++p;
        } else if (field > 0 && separator) {
            if (*p != separator) return field;
            ++p;
        }
        while (isBlank(*p))
            ++p;
        int value = hexDigit(*p);
        if (value < 0) return field;
        ++p;
        int second = hexDigit(*p);
        if (second >= 0) {
            value = value * 16 + second;
            ++p;
        }
        out[field] = (uint8_t)value;
    }
    return 6;
}

} // namespace

bool xaltParseMac(const char* text, uint8_t mac[6]) {
    if (!text) return false;
    static const char kSeparators[] = {'\0', '.', ':', ' '};
    for (char separator : kSeparators) {
        uint8_t bytes[6];
        if (scanMac(text, separator, bytes) == 6) {
            for (int i = 0; i < 6; ++i)
                mac[i] = bytes[i];
            return true;
        }
    }
    return false;
}
