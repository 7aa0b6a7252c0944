/*
 * Converts text between code page 1251 and UTF-8 and prepares text for display and error messages.
 * Towards UTF-8 each byte goes through unicodeOf and appendUtf8, which cannot fail; towards 1251
 * each character goes through decodeUtf8 and byteOf, and the first one that does not fit stops the
 * conversion with its byte offset. The checks and messages use the same decodeUtf8, so they agree
 * on what is malformed. The only shared data is a constant table.
 */
#include "text.h"

#include "lang.h"

#include <cstdint>
#include <cstdio>

namespace tmhost {

namespace {

// Code page 1251, 0x80..0xBF, as Unicode code points (0xC0..0xFF are U+0410..U+044F); 0x98 holds none.
const uint16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

uint32_t unicodeOf(unsigned char ch) {
    return ch < 0x80 ? ch : ch >= 0xC0 ? 0x0410 + (ch - 0xC0) : kHigh[ch - 0x80];
}

// The byte of code point `cp` in code page 1251, or -1.
int byteOf(uint32_t cp) {
    if (cp < 0x80) return int(cp);
    if (cp >= 0x0410 && cp <= 0x044F) return int(0xC0 + (cp - 0x0410));
    // U+FFFD marks the unassigned byte 0x98 in the table, so it is refused here: 0x98 turns into
    // U+FFFD but never comes back from it.
    for (int i = 0; i < 64; ++i)
        if (kHigh[i] == cp && cp != 0xFFFD) return 0x80 + i;
    return -1;
}

// Decodes one well-formed UTF-8 character at `at`; its length, or 0.
size_t decodeUtf8(const std::string& text, size_t at, uint32_t* cp) {
    // Past the end this gives 0, which is no continuation byte, so no read leaves the text.
    const auto byte = [&](size_t i) { return i < text.size() ? uint8_t(text[i]) : 0; };
    uint8_t lead = byte(at);
    size_t length = lead < 0x80         ? 1
                    : (lead >> 5) == 6  ? 2
                    : (lead >> 4) == 14 ? 3
                    : (lead >> 3) == 30 ? 4
                                        : 0;
    if (!length || at + length > text.size()) return 0;
    // The mask drops the length bits of the lead byte. For D0 96, 0xD0 & 0x1F is 0x10, and the
    // loop makes 0x10 << 6 | 0x16 = 0x416, which byteOf maps to 0xC6.
    uint32_t v = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        v = v << 6 | (byte(at + i) & 0x3F);
    }
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (C0 80 would give 0, below 0x80), surrogates and values beyond
    // Unicode; cp is then left untouched.
    if (v < kLeast[length] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return length;
}

// Three bytes are enough because unicodeOf returns nothing above 0xFFFF; a larger code point would
// come out wrong.
void appendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        *out += char(cp);
    } else if (cp < 0x800) {
        *out += char(0xC0 | (cp >> 6));
        *out += char(0x80 | (cp & 0x3F));
    } else {
        *out += char(0xE0 | (cp >> 12));
        *out += char(0x80 | ((cp >> 6) & 0x3F));
        *out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string cp1251ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char ch : text)
        appendUtf8(&out, unicodeOf(ch));
    return out;
}

std::string shownText(const std::string& text) {
    // The text is taken as a whole: one malformed sequence makes all of it count as code page
    // 1251.
    return utf8Fault(text) == std::string::npos ? text : cp1251ToUtf8(text);
}

// On failure out keeps the part converted so far. It must not be the same string as text, since it
// is cleared first.
bool utf8ToCp1251(const std::string& text, std::string* out, size_t* badAt) {
    out->clear();
    out->reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32_t cp = 0;
        size_t length = decodeUtf8(text, at, &cp);
        int byte = length ? byteOf(cp) : -1;
        if (byte < 0) {
            *badAt = at;
            return false;
        }
        *out += char(byte);
        at += length;
    }
    return true;
}

size_t utf8Fault(const std::string& text) {
    uint32_t cp;
    for (size_t at = 0; at < text.size();) {
        size_t length = decodeUtf8(text, at, &cp);
        if (!length) return at;
        at += length;
    }
    return std::string::npos;
}

std::string codePointText(const std::string& text, size_t at) {
    uint32_t cp = 0;
    char buffer[24];
    // A well-formed character is named by its code point, a malformed one by its raw byte, so at
    // must lie inside the text.
    if (decodeUtf8(text, at, &cp))
        std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(cp));
    else
        return trf("byte 0x%02X", unsigned(uint8_t(text[at])));
    return buffer;
}

bool argumentToCp1251(const std::string& text, std::string* out, std::string* why) {
    size_t bad = 0;
    if (utf8ToCp1251(text, out, &bad)) return true;
    *why = trf("holds %s, which code page 1251 cannot hold", codePointText(text, bad).c_str());
    return false;
}

std::string escapedText(const std::string& text) {
    std::string out;
    for (unsigned char ch : text) {
        const char* named = ch == '\n' ? "\\n" : ch == '\t' ? "\\t" : ch == '\r' ? "\\r" : nullptr;
        char code[8];
        // Bytes from 0x80 up pass unchanged, so text in either encoding survives; a backslash is
        // not doubled.
        if (!named && (ch < 0x20 || ch == 0x7F)) {
            std::snprintf(code, sizeof code, "\\x%02X", ch);
            named = code;
        }
        if (named)
            out += named;
        else
            out += char(ch);
    }
    return out;
}

} // namespace tmhost
