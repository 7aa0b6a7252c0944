// Item trace lines of the STATUSes and ANALOGs handlers.
#include "rqbus/data/item_trace.h"

#include "host/diag/diag.h"
#include "host/diag/fast_format.h"
#include "host/qvs.h"

#include <string.h>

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
    count_ = 0;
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
// The text before the milliseconds of a stamp with its seconds, into the cache.
__attribute__((always_inline)) inline void buildStampText(const RqbStamp& decoded, RqbStampCache& c) {
    // Eight bytes are copied, what follows the word overwritten below.
    static const char kEnglish[8] = " TIME";
    static const char kRussian[8] = " ВР";
    constexpr size_t kEnglishLength = sizeof " TIME" - 1, kRussianLength = sizeof " ВР" - 1;
    constexpr size_t kWord = kEnglishLength > kRussianLength ? kEnglishLength : kRussianLength;
    static_assert(kWord + 7 + 1 + 31 + 1 <= sizeof c.text, "the longest text fits");
    memcpy(c.text, c.english ? kEnglish : kRussian, 8);
    char* out = c.text + (c.english ? kEnglishLength : kRussianLength);
    if (decoded.marks & (kMarkIv | kMarkR1)) {
        *out++ = '(';
        if (decoded.marks & kMarkIv) {
            memcpy(out, "iv,", 3);
            out += 3;
        }
        if (decoded.marks & kMarkR1) {
            memcpy(out, "r1,", 3);
            out += 3;
        }
        out[-1] = ')';
    }
    *out++ = '=';
    // The host writes its text (up to 32 bytes with the zero) in place.
    static_assert(kWord + 7 + 1 + 32 + 1 <= sizeof c.text, "the host's text has its room");
    *out = 0;
    sprint_uxtime(decoded.seconds, out);
    out += strnlen(out, 31);
    *out++ = '.';
    c.textLen = (uint32_t)(out - c.text);
    c.textKey = rqbStampTextKey(decoded);
}

// " TIME=?" for a stamp without its seconds.
char* putUnknown(char* out, bool english) {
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

char* rqbPutItemTimeBuilt(char* out, const uint8_t* stamp, const RqbStamp& decoded, RqbStampCache* cache) {
    if (!stamp) return out;
    if (!cache) {
        RqbStampCache local;
        return putStampText(out, decoded, local);
    }
    // The cache did not have it (rqbPutItemTime asked): the text is built without asking again.
    if (!decoded.seconds) return putUnknown(out, cache->english);
    return putBuilt(out, decoded, *cache);
}

char* rqbPutStampText(char* out, const RqbStamp& decoded, RqbStampCache* cache) {
    char text[RQB_ITEM_TIME_TEXT_SIZE];
    RqbStampCache local;
    const char* end = putStampText(text, decoded, cache ? *cache : local);
    const size_t n = (size_t)(end - text) - 1; // without the blank
    memcpy(out, text + 1, n);
    return out + n;
}
