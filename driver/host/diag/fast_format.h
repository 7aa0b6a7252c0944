// Number formatting for the per-item trace fragments, giving exactly the characters of the printf
// conversions they replace: the receive path formats every item, and printf is most of its cost there.
// Each writes at `out` and returns the position after the last character written (no zero is added).
#pragma once

#include <cmath>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

extern const char ktDigitPairs[201]; // "00" "01" .. "99"
struct KtDigitQuads {
    char digits[40001]; // "0000" "0001" .. "9999": four digits in one copy
};
extern const KtDigitQuads ktDigitQuads;

// "%u"
char* ktPutUnsignedWide(char* out, uint32_t value); // any value
inline char* ktPutUnsigned(char* out, uint32_t value) {
    // Object numbers run to 65535: five digits come first, being the most common.
    if (value - 10000u < 90000u) {
        const uint32_t high = value / 10000;
        out[0] = (char)('0' + high);
        memcpy(out + 1, ktDigitQuads.digits + 4 * (value - high * 10000), 4);
        return out + 5;
    }
    if (value < 10) {
        *out = (char)('0' + value);
        return out + 1;
    }
    if (value < 100) {
        memcpy(out, ktDigitPairs + 2 * value, 2);
        return out + 2;
    }
    if (value < 1000) {
        out[0] = (char)('0' + value / 100);
        memcpy(out + 1, ktDigitPairs + 2 * (value % 100), 2);
        return out + 3;
    }
    if (value < 10000) {
        memcpy(out, ktDigitQuads.digits + 4 * value, 4);
        return out + 4;
    }
    return ktPutUnsignedWide(out, value);
}
// "%u" of a byte, at compile time too (tables of texts with a byte's number in them); the count written.
constexpr int ktByteDigits(char* out, unsigned value) {
    int n = 0;
    if (value >= 100) out[n++] = (char)('0' + value / 100);
    if (value >= 10) out[n++] = (char)('0' + value / 10 % 10);
    out[n++] = (char)('0' + value % 10);
    return n;
}
// "%02X"
extern const char ktHexPairs[513]; // "00" "01" .. "FF"
inline char* ktPutHex2(char* out, uint8_t value) {
    memcpy(out, ktHexPairs + 2 * value, 2);
    return out + 2;
}
// "%03u" of a value below 1000: the last three of its four digits, with the byte after them, so it is
// one move: the caller's area has a byte more than the digits need.
inline char* ktPutThree(char* out, uint32_t value) {
    memcpy(out, ktDigitQuads.digits + 4 * value + 1, 4);
    return out + 3;
}
// "%f" of a single-precision value promoted to double: six decimals, correctly rounded (ties to even,
// as the C library rounds). Up to KT_FIXED6_MAX characters.
enum { KT_FIXED6_MAX = 48 };
char* ktPutFixed6Wide(char* out, float value); // any value
// Six decimals of a count of millionths below 10^6.
inline char* ktPutSix(char* out, uint32_t fraction) {
    const uint32_t high = fraction / 10000;
    memcpy(out, ktDigitPairs + 2 * high, 2);
    memcpy(out + 2, ktDigitQuads.digits + 4 * (fraction - high * 10000), 4);
    return out + 6;
}
__attribute__((always_inline)) inline char* ktPutFixed6(char* out, float value) {
    // The usual magnitudes, below 2^32: the whole part truncated and the fraction taken off it are exact
    // in a double, and so are the fraction's millionths (at most 24 + 14 significant bits), so the sixth
    // decimal is the truncation plus the rounding of an exact remainder, to nearest with ties to even.
    const double magnitude = std::fabs((double)value);
    if (!(magnitude < 4294967296.0)) return ktPutFixed6Wide(out, value); // also infinities and NaNs
    if (std::signbit(value)) *out++ = '-';
    uint32_t whole = (uint32_t)(int64_t)magnitude;
    const double scaled = (magnitude - (double)whole) * 1e6;
    uint32_t micros = (uint32_t)(int32_t)scaled;
    const double rest = scaled - (double)micros;
    // Rounded up, perhaps into the whole part (values below 2^23 only, so no overflow).
    if (rest >= 0.5 && (rest > 0.5 || (micros & 1)) && ++micros == 1000000) {
        ++whole;
        micros = 0;
    }
    out = ktPutUnsigned(out, whole);
    *out++ = '.';
    return ktPutSix(out, micros);
}
