// The readers' number grammar and the text forms of a Tma.
#include "host/config/config.h"

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digitOf(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

} // namespace

int ktScanParts(const char* text, uint32_t* parts, int count) {
    if (!text) return 0;
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (*p != ':') return i;
            ++p;
        }
        const int taken = ktScanNumber(p, 10, &parts[i]);
        if (!taken) return i;
        p += taken;
    }
    return count;
}

// White space, an optional sign, for base 16 an optional 0x / 0X, then at least one digit. A '-' negates
// modulo 2^32; a magnitude beyond 32 bits gives 0xFFFFFFFF whatever the sign, as the 32-bit C library's
// strtoul does.
int ktScanNumber(const char* text, int base, uint32_t* value) {
    if (!text || base < 2 || base > 36) return 0;
    const char* p = text;
    while (isBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // A 0x without a hexadecimal digit behind it is the number 0 followed by other text.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitOf(p[2]) < 16) p += 2;
    const char* digits = p;
    uint64_t magnitude = 0;
    bool overflow = false;
    for (int d; (d = digitOf(*p)) < base; ++p) {
        magnitude = magnitude * (uint64_t)base + (uint64_t)d;
        if (magnitude > 0xFFFFFFFFu) {
            overflow = true;
            magnitude = 0xFFFFFFFFu;
        }
    }
    if (p == digits) return 0;
    uint32_t v = (uint32_t)magnitude;
    if (overflow)
        v = 0xFFFFFFFFu;
    else if (negative)
        v = 0u - v;
    if (value) *value = v;
    return (int)(p - text);
}

uint32_t ktNumberOf(const char* text, uint32_t fallback, int* taken) {
    uint32_t value;
    int n = 0, skip = 0;
    if (text[0] == '$' && (n = ktScanNumber(text + 1, 16, &value)) != 0)
        skip = 1;
    else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
             (n = ktScanNumber(text + 2, 16, &value)) != 0)
        skip = 2;
    else
        n = ktScanNumber(text, 10, &value);
    if (taken) *taken = n ? n + skip : 0;
    return n ? value : fallback;
}

uint32_t ktGetTma(const char* text) {
    uint32_t n[3];
    if (ktScanParts(text, n, 3) != 3) return 0;
    if (n[0] > 255 || n[1] < 1 || n[1] > 255 || n[2] < 1 || n[2] > 65534) return 0;
    return (n[0] << 24) | (n[1] << 16) | n[2];
}

uint32_t ktGetTmaBase(const char* text) {
    uint32_t n[2];
    if (ktScanParts(text, n, 2) != 2) return 0;
    if (n[0] > 255 || n[1] < 1 || n[1] > 255) return 0;
    return (n[0] << 24) | (n[1] << 16);
}
