// The readable trace of a STATUSes or ANALOGs frame: a header, then one fragment per item, traced in
// lines of about 400 characters.
#pragma once

#include "host/diag/diag.h"
#include "host/diag/fast_format.h"
#include "rqbus/data/rqb_data.h"

#include <string.h>

class RqbItemTrace {
  public:
    // The frame's tracer, for the node at `addr` (a child of the device's: the same type name). Inline:
    // made for every frame.
    RqbItemTrace(const DevAddr* addr, uint8_t type, const KtTracer& frame) : tracer_(frame) {
        tracer_.node = addr->w;
        // "• %s"
        static constexpr char kBullet[] = "• ";
        memcpy(text_, kBullet, sizeof kBullet - 1);
        char* out = rqbPutTypeName(text_ + sizeof kBullet - 1, type); // far below the split
        headerLen_ = (size_t)(out - text_);
        len_ = headerLen_; // the zero comes with the trace
    }
    // Traces what is left, as the handler's last act: where the frame's guard stands for the trace's own
    // (KtTracer::lastCall), a fault of it ends the handler.
    void finish() {
        if (len_ != headerLen_) finishLine(); // a fragment is never empty
    }

    // One fragment, written in place: room() gives space for RQB_FRAGMENT_MAX characters, commit() takes
    // what was written up to `end` and traces the line once it reaches the split length. A line is
    // traced as soon as it reaches 400 characters, so the room is always there and a line never cut.
    enum { RQB_FRAGMENT_MAX = 112, RQB_SPLIT_AT = 400 };
    char* room() { return text_ + len_; }
    void commit(char* end) {
        len_ = (size_t)(end - text_);
        if (len_ >= RQB_SPLIT_AT) flush();
    }

  private:
    void flush();
    void finishLine();
    KtTracer tracer_;
    char text_[512];
    size_t headerLen_;
    size_t len_;
    static_assert(RQB_SPLIT_AT + RQB_FRAGMENT_MAX <= sizeof text_, "a fragment always fits");
};

// What one frame's handler last asked the host library, and the trace text last built from it: the
// items of a frame mostly share their minute and second, and the answers are pure functions of the
// question. A frame's texts are in one language, read when its cache is made.
struct RqbStampCache {
    bool english = ktEnglish();
    // Bytes 2..6 of the last stamp converted (minute with marks, hour, day, month, year) and the first
    // millisecond of its second: a stamp with the same fields and a millisecond less than 1000 on falls
    // in the same second.
    uint64_t fields = ~UINT64_C(0);
    uint32_t msBase = 0;
    uint32_t seconds = 0; // mk_uxtime's answer for them, 0 none
    // " TIME(iv,r1)=<the host's text>." up to the milliseconds, for `textKey` (rqbStampTextKey)
    uint64_t textKey = ~UINT64_C(0);
    uint32_t textLen = 0;
    char text[48];
};
inline uint64_t rqbStampFields(const uint8_t* stamp) {
    uint32_t low;
    memcpy(&low, stamp + 2, sizeof low);
    return (uint64_t)low | (uint64_t)stamp[6] << 32;
}
// mk_uxtime's answer for a stamp (0: none, also for a stamp out of range); the cache then holds its
// question and answers nothing, but for milliseconds out of range, which leave it as it was.
uint32_t rqbAskStampSeconds(const uint8_t* stamp, RqbStampCache& cache);
// rqbDecodeTimeStamp for a stamp the cache does not answer: asks mk_uxtime and keeps its answer. In line,
// so that what follows the host's answer is the caller's, who holds the stamp and cache already.
inline RqbStamp rqbConvertStamp(const uint8_t* stamp, RqbStampCache& cache) {
    const uint32_t seconds = rqbAskStampSeconds(stamp, cache);
    const uint8_t marks = (uint8_t)(stamp[2] & 0xC0); // IV and R1
    if (!seconds) return RqbStamp{0, 0, marks};
    cache.seconds = seconds;
    const unsigned ms = (unsigned)stamp[0] | (unsigned)stamp[1] << 8;
    return RqbStamp{seconds, (uint16_t)(ms - cache.msBase), marks};
}
// The cache's answer for a stamp, when it has one (false: none), taken in place.
inline bool rqbCachedStamp(const uint8_t* stamp, const RqbStampCache& cache, RqbStamp* out) {
    const unsigned inSecond = ((unsigned)stamp[0] | (unsigned)stamp[1] << 8) - cache.msBase;
    if (inSecond >= 1000 || !cache.seconds || rqbStampFields(stamp) != cache.fields) return false;
    *out = RqbStamp{cache.seconds, (uint16_t)inSecond, (uint8_t)(stamp[2] & 0xC0)};
    return true;
}
// rqbDecodeTimeStamp with the cache's answer, when it has one.
inline RqbStamp rqbDecodeStampCached(const uint8_t* stamp, RqbStampCache& cache) {
    RqbStamp decoded;
    if (rqbCachedStamp(stamp, cache, &decoded)) return decoded;
    return rqbConvertStamp(stamp, cache);
}
// The same, asking mk_uxtime every time when cache is null.
RqbStamp rqbDecodeStamp(const uint8_t* stamp, RqbStampCache* cache);

// At most 49 bytes are written: the longest text is 48 characters (blank included), the cached text goes
// as a 48-byte block and the milliseconds as a 4-byte one.
enum { RQB_ITEM_TIME_TEXT_MAX = 49, RQB_ITEM_TIME_TEXT_SIZE = 80 };
// What the cached text depends on besides the cache's language: the seconds (never 0 there) and the
// marks.
inline uint64_t rqbStampTextKey(const RqbStamp& decoded) {
    return (uint64_t)decoded.seconds | (uint64_t)decoded.marks << 32;
}
// The cached text and the milliseconds.
inline char* rqbPutCachedTime(char* out, const RqbStampCache& cache, uint16_t ms) {
    memcpy(out, cache.text, sizeof cache.text); // whole, so the copy is a few moves; the room allows it
    return ktPutThree(out + cache.textLen, ms < 1000 ? ms : ms % 1000u);
}
char* rqbPutItemTimeBuilt(char* out, const uint8_t* stamp, const RqbStamp& decoded, RqbStampCache* cache);
// The same for a stamp whose text the cache does not hold.
char* rqbPutItemTimeNew(char* out, const RqbStamp& decoded, RqbStampCache& cache);
// " TIME=..." for a stamped item (its stamp already decoded), or nothing without a stamp; returns the
// position after the text, at most RQB_ITEM_TIME_TEXT_SIZE - 1 characters on from `out`.
inline char* rqbPutItemTime(char* out, const uint8_t* stamp, const RqbStamp& decoded, RqbStampCache* cache) {
    if (!stamp || !cache) return rqbPutItemTimeBuilt(out, stamp, decoded, cache);
    if (rqbStampTextKey(decoded) == cache->textKey) return rqbPutCachedTime(out, *cache, decoded.ms);
    return rqbPutItemTimeNew(out, decoded, *cache);
}
// The text of rqbTimeStampText for a decoded stamp; returns the position after it (no zero added).
char* rqbPutStampText(char* out, const RqbStamp& decoded, RqbStampCache* cache);
