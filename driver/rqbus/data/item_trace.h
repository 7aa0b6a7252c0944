// The readable trace of a STATUSes or ANALOGs frame: a header, then one fragment per item, traced in
// lines of about 400 characters.
#pragma once

#include "rqbus/rqb.h"

#include <string.h>

class RqbItemTrace {
  public:
    RqbItemTrace(RqbDevice* dev, const DevAddr* addr, uint8_t type);
    void finish(); // traces what is left

    // One fragment, written in place: room() gives space for RQB_FRAGMENT_MAX characters, commit() takes
    // what was written up to `end` and traces the line once it reaches the split length. A line is
    // traced as soon as it reaches 400 characters, so the room is always there and a line never cut.
    enum { RQB_FRAGMENT_MAX = 112, RQB_SPLIT_AT = 400 };
    char* room() { return text_ + len_; }
    void commit(char* end) {
        len_ = (size_t)(end - text_);
        ++count_;
        if (len_ >= RQB_SPLIT_AT) flush();
    }

  private:
    void flush();
    RqbDevice* dev_;
    const DevAddr* addr_;
    char text_[512];
    size_t headerLen_;
    size_t len_;
    int count_;
    static_assert(RQB_SPLIT_AT + RQB_FRAGMENT_MAX <= sizeof text_, "a fragment always fits");
};

// What one frame's handler last asked the host library: the items of a frame mostly share their minute
// and second, and the answers are pure functions of the question.
struct RqbStampCache {
    uint64_t key = ~UINT64_C(0); // calendar fields of the last stamp converted
    uint32_t seconds = 0;        // mk_uxtime's answer for them
    uint32_t textSeconds = 0;    // the seconds `text` shows; 0 none
    uint32_t textLen = 0;
    char text[32]; // the host's text of them
};
// Bytes 2..6 of a stamp as they stand and its second (ms: bytes 0..1, at most 59999): equal keys have
// equal calendar fields.
inline uint64_t rqbStampKey(const uint8_t* stamp, unsigned ms) {
    uint32_t fields;
    memcpy(&fields, stamp + 2, sizeof fields);
    return (uint64_t)fields | (uint64_t)stamp[6] << 32 | (uint64_t)(ms / 1000) << 40;
}
// rqbDecodeTimeStamp, asking mk_uxtime only for fields other than the last ones (cache null: always).
RqbStamp rqbDecodeStamp(const uint8_t* stamp, RqbStampCache* cache);
// The same with the cache's answer, when it has one, taken in place.
inline RqbStamp rqbDecodeStampCached(const uint8_t* stamp, RqbStampCache& cache) {
    const unsigned ms = (unsigned)stamp[0] | (unsigned)stamp[1] << 8;
    if (ms <= 59999 && cache.seconds && rqbStampKey(stamp, ms) == cache.key)
        return RqbStamp{cache.seconds, (uint16_t)(ms % 1000), (uint8_t)(stamp[2] & 0xC0)};
    return rqbDecodeStamp(stamp, &cache);
}

// At most 49 bytes are written: the longest text is 48 characters (blank included), and the host's text
// goes as a 32-byte block from at most the 13th.
enum { RQB_ITEM_TIME_TEXT_MAX = 49, RQB_ITEM_TIME_TEXT_SIZE = 80 };
// " TIME=..." for a stamped item (its stamp already decoded), or nothing without a stamp; returns the
// position after the text, at most RQB_ITEM_TIME_TEXT_SIZE - 1 characters on from `out`.
char* rqbPutItemTime(char* out, const uint8_t* stamp, const RqbStamp& decoded, RqbStampCache* cache);
// The text of rqbTimeStampText for a decoded stamp; returns the position after it (no zero added).
char* rqbPutStampText(char* out, const RqbStamp& decoded, RqbStampCache* cache);
