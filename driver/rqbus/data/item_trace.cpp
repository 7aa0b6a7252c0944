// Item trace lines of the STATUSes and ANALOGs handlers.
#include "rqbus/data/item_trace.h"

#include "host/diag/diag.h"
#include "host/diag/fast_format.h"
#include "host/qvs.h"

#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr uint8_t kMarkIv = 0x80;
constexpr uint8_t kMarkR1 = 0x40;
} // namespace

void RqbItemTrace::flush() {
    text_[len_] = 0; // fragments written in place leave it to here
    // The port was checked and the host's entry taken for the frame.
    if (tracer_.host) {
        PlFault fault;
        if (!plGuarded([&] { tracer_.call(text_); }, &fault)) ktExceptionFilter("ktTrace", &fault);
    }
    len_ = headerLen_;
    text_[len_] = 0;
}

void RqbItemTrace::finishLine() {
    if (!tracer_.lastCall) {
        flush();
        return;
    }
    // The frame's guard stands for the guard of this trace.
    text_[len_] = 0;
    if (tracer_.host) tracer_.callLast(text_);
}

namespace {
// strnlen(text, 31) where 32 bytes are readable: two compares of 16 bytes rather than a call.
inline size_t hostTextLength(const char* text) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
    const uint32_t zeros = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(low, zero)) |
                           (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(high, zero)) << 16;
    return (size_t)__builtin_ctz(zeros | 1u << 31);
#else
    return strnlen(text, 31);
#endif
}

// " TIME(iv,r1)=" and the like, by language and marks (english << 2 | iv << 1 | r1), 16 bytes to copy
// whole, and their lengths.
struct StampWords {
    char text[8][16];
    uint8_t length[8];
};
constexpr StampWords makeStampWords() {
    StampWords t{};
    for (unsigned i = 0; i < 8; ++i) {
        char* out = t.text[i];
        unsigned n = 0;
        for (const char* w = i & 4 ? " TIME" : " ВР"; *w; ++w)
            out[n++] = *w;
        if (i & 3) {
            out[n++] = '(';
            for (const char* m = (i & 3) == 3 ? "iv,r1" : (i & 3) == 2 ? "iv" : "r1"; *m; ++m)
                out[n++] = *m;
            out[n++] = ')';
        }
        out[n++] = '=';
        t.length[i] = (uint8_t)n;
    }
    return t;
}
constexpr StampWords kStampWords = makeStampWords();
static_assert(kMarkIv >> 6 == 2 && kMarkR1 >> 6 == 1, "the marks index the words");

// The text before the milliseconds of a stamp with its seconds, into the cache.
__attribute__((always_inline)) inline void buildStampText(const RqbStamp& decoded, RqbStampCache& c) {
    const unsigned word = (unsigned)c.english << 2 | (decoded.marks & (kMarkIv | kMarkR1)) >> 6;
    static_assert(sizeof kStampWords.text[0] <= sizeof c.text, "the word is copied whole");
    memcpy(c.text, kStampWords.text[word], sizeof kStampWords.text[0]);
    char* out = c.text + kStampWords.length[word];
    // The host writes its text (up to 32 bytes with the zero) in place.
    static_assert(sizeof " TIME(iv,r1)=" - 1 + 32 + 1 <= sizeof c.text, "the host's text has its room");
    *out = 0;
    sprint_uxtime(decoded.seconds, out);
    out += hostTextLength(out); // its 32 bytes lie in the room
    *out++ = '.';
    c.textLen = (uint32_t)(out - c.text);
    c.textKey = rqbStampTextKey(decoded);
}

// " TIME=?" for a stamp without its seconds.
__attribute__((noinline)) char* putUnknown(char* out, bool english) {
    static const char kEnglish[] = " TIME=?";
    static const char kRussian[] = " ВР=?";
    const char* text = english ? kEnglish : kRussian;
    const size_t n = english ? sizeof kEnglish - 1 : sizeof kRussian - 1;
    memcpy(out, text, n);
    return out + n;
}

// The cache's text made for `decoded` (with its seconds), then put.
__attribute__((always_inline)) inline char* putBuilt(char* out, const RqbStamp& decoded, RqbStampCache& c) {
    buildStampText(decoded, c);
    return rqbPutCachedTime(out, c, decoded.ms);
}

// " TIME=..." with its leading blank.
char* putStampText(char* out, const RqbStamp& decoded, RqbStampCache& c) {
    if (!decoded.seconds) return putUnknown(out, c.english);
    if (c.textKey == rqbStampTextKey(decoded)) return rqbPutCachedTime(out, c, decoded.ms);
    return putBuilt(out, decoded, c);
}
} // namespace

namespace {
// Without a cache: one of its own, out of the way of the frames' path.
__attribute__((noinline)) char* putUncached(char* out, const RqbStamp& decoded) {
    RqbStampCache local;
    return putStampText(out, decoded, local);
}
} // namespace

char* rqbPutItemTimeBuilt(char* out, const uint8_t* stamp, const RqbStamp& decoded, RqbStampCache* cache) {
    if (!stamp) return out;
    if (!cache) return putUncached(out, decoded);
    return rqbPutItemTimeNew(out, decoded, *cache);
}

char* rqbPutItemTimeNew(char* out, const RqbStamp& decoded, RqbStampCache& cache) {
    // The cache did not have it (rqbPutItemTime asked): the text is built without asking again.
    if (!decoded.seconds) return putUnknown(out, cache.english);
    return putBuilt(out, decoded, cache);
}

char* rqbPutStampText(char* out, const RqbStamp& decoded, RqbStampCache* cache) {
    char text[RQB_ITEM_TIME_TEXT_SIZE];
    RqbStampCache local;
    const char* end = putStampText(text, decoded, cache ? *cache : local);
    const size_t n = (size_t)(end - text) - 1; // without the blank
    memcpy(out, text + 1, n);
    return out + n;
}
