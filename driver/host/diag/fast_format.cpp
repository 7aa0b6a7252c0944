// Exact replacements of printf's %u and %f for the trace fragments.
#include "host/diag/fast_format.h"

#include <stdio.h>
#include <string.h>

const char ktDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

namespace {
constexpr KtDigitQuads quads() {
    KtDigitQuads q{};
    for (int i = 0; i < 10000; ++i) {
        q.digits[4 * i] = (char)('0' + i / 1000);
        q.digits[4 * i + 1] = (char)('0' + i / 100 % 10);
        q.digits[4 * i + 2] = (char)('0' + i / 10 % 10);
        q.digits[4 * i + 3] = (char)('0' + i % 10);
    }
    return q;
}
} // namespace

// Built by the compiler: a constant table in the image, as ktDigitPairs is.
extern const KtDigitQuads ktDigitQuads = quads();

const char ktHexPairs[513] = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
                             "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F"
                             "404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F"
                             "606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F"
                             "808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F"
                             "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"
                             "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF"
                             "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF";

char* ktPutUnsignedWide(char* out, uint32_t value) {
    int n = value < 1000         ? 3
            : value < 10000      ? 4
            : value < 100000     ? 5
            : value < 1000000    ? 6
            : value < 10000000   ? 7
            : value < 100000000  ? 8
            : value < 1000000000 ? 9
                                 : 10;
    int i = n;
    while (value >= 100) {
        i -= 2;
        memcpy(out + i, ktDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10)
        memcpy(out, ktDigitPairs + 2 * value, 2);
    else
        out[0] = (char)('0' + value);
    return out + n;
}

char* ktPutFixed6Wide(char* out, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    const uint32_t biased = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x7FFFFF;
    // value = mantissa * 2^exponent
    int exponent;
    if (biased == 0) {
        exponent = -149; // subnormal
    } else {
        mantissa |= 0x800000;
        exponent = (int)biased - 150;
    }
    // A NaN reads "nan" whatever its sign, as the DLL's C library writes it; the Linux one would write
    // "-nan" for a negative one, and both builds must give the host the same text.
    if (biased == 0xFF) {
        const char* text = (bits & 0x7FFFFF) ? "nan" : (bits >> 31) ? "-inf" : "inf";
        const size_t n = strlen(text);
        memcpy(out, text, n);
        return out + n;
    }
    // Values of 2^64 or more are rare here: the C library writes them.
    if (exponent > 40) {
        char text[KT_FIXED6_MAX + 8];
        int n = snprintf(text, sizeof text, "%f", (double)value);
        if (n < 0) n = 0;
        if (n > KT_FIXED6_MAX) n = KT_FIXED6_MAX;
        memcpy(out, text, (size_t)n);
        return out + n;
    }
    if (bits >> 31) *out++ = '-';
    uint64_t whole = 0;
    uint32_t fraction = 0;
    if (exponent >= 0) {
        whole = (uint64_t)mantissa << exponent; // below 2^64
    } else if (exponent >= -44) {
        // Millionths, rounded to nearest with ties to even. mantissa * 10^6 < 2^44; a shift of more than
        // 44 leaves less than half a millionth.
        const unsigned shift = (unsigned)-exponent;
        const uint64_t scaled = (uint64_t)mantissa * 1000000u;
        uint64_t micros = scaled >> shift;
        const uint64_t rest = scaled & ((UINT64_C(1) << shift) - 1);
        const uint64_t half = UINT64_C(1) << (shift - 1);
        if (rest > half || (rest == half && (micros & 1))) ++micros;
        if (micros <= UINT32_MAX) { // the usual case: 32-bit arithmetic
            whole = (uint32_t)micros / 1000000u;
            fraction = (uint32_t)micros % 1000000u;
        } else {
            whole = micros / 1000000u;
            fraction = (uint32_t)(micros % 1000000u);
        }
    }
    if (whole <= UINT32_MAX) {
        out = ktPutUnsigned(out, (uint32_t)whole);
    } else {
        char digits[20];
        int n = 0;
        do {
            digits[n++] = (char)('0' + whole % 10);
            whole /= 10;
        } while (whole);
        while (n)
            *out++ = digits[--n];
    }
    *out++ = '.';
    return ktPutSix(out, fraction);
}
