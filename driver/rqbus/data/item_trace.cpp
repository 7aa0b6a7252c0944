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

RqbItemTrace::RqbItemTrace(RqbDevice* dev, const DevAddr* addr, uint8_t type)
    : dev_(dev), addr_(addr), count_(0) {
    // "• %s"
    static const char kBullet[] = "• ";
    memcpy(text_, kBullet, sizeof kBullet - 1);
    char* out = ktPutText(text_ + sizeof kBullet - 1, rqbTypeName(type), 64); // far below the split
    headerLen_ = (size_t)(out - text_);
    text_[headerLen_] = 0;
    len_ = headerLen_;
}

void RqbItemTrace::flush() {
    text_[len_] = 0; // fragments written in place leave it to here
    ktTraceText(dev_->port, addr_, 0, nullptr, 0, text_, len_);
    len_ = headerLen_;
    text_[len_] = 0;
    count_ = 0;
}

void RqbItemTrace::finish() {
    if (count_) flush();
}

char* rqbPutStampText(char* out, const RqbStamp& decoded, RqbStampCache* cache) {
    if (!cache) {
        RqbStampCache local;
        return rqbPutStampText(out, decoded, &local);
    }
    static const char kEnglish[] = "TIME";
    static const char kRussian[] = "ВР";
    if (ktEnglish()) {
        memcpy(out, kEnglish, sizeof kEnglish - 1);
        out += sizeof kEnglish - 1;
    } else {
        memcpy(out, kRussian, sizeof kRussian - 1);
        out += sizeof kRussian - 1;
    }
    if (!decoded.seconds) {
        out[0] = '=';
        out[1] = '?';
        return out + 2;
    }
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
    RqbStampCache& c = *cache;
    if (c.textSeconds != decoded.seconds) {
        c.text[0] = 0; // the host's text fits 32 bytes
        sprint_uxtime(decoded.seconds, c.text);
        c.textLen = (uint32_t)strnlen(c.text, sizeof c.text - 1);
        c.textSeconds = decoded.seconds;
    }
    memcpy(out, c.text, sizeof c.text); // whole, so the copy is a few moves; the room allows it
    out += c.textLen;
    *out++ = '.';
    return ktPutThree(out, decoded.ms % 1000u);
}

char* rqbPutItemTime(char* out, const uint8_t* stamp, const RqbStamp& decoded, RqbStampCache* cache) {
    if (!stamp) return out;
    *out++ = ' ';
    return rqbPutStampText(out, decoded, cache);
}
