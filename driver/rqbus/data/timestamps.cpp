// The 7-byte item time stamp (CP56Time2a layout) and its trace text.
#include "rqbus/data/item_trace.h"

#include "host/qvs.h"

namespace {
constexpr uint8_t kMarkIv = 0x80;
constexpr uint8_t kMarkR1 = 0x40;
} // namespace

RqbStamp rqbConvertStamp(const uint8_t* stamp, RqbStampCache& cache) {
    const unsigned ms = (unsigned)stamp[0] | (unsigned)stamp[1] << 8;
    const uint8_t marks = (uint8_t)(stamp[2] & (kMarkIv | kMarkR1));
    if (ms > 59999) return RqbStamp{0, 0, marks};
    const uint64_t fields = rqbStampFields(stamp);
    const unsigned minute = (unsigned)fields & 0x3F;
    const unsigned hour = (unsigned)(fields >> 8) & 0x1F;
    const unsigned day = (unsigned)(fields >> 16) & 0x1F;
    const unsigned month = (unsigned)(fields >> 24) & 0x0F;
    const unsigned year = (unsigned)(fields >> 32) & 0x7F;
    const unsigned second = ms / 1000;
    // The question goes into the cache before the host is asked, its answer after: a conversion that
    // faults leaves the cache without one.
    cache.fields = fields;
    cache.msBase = second * 1000;
    cache.seconds = 0;
    if (minute > 59 || hour > 23 || day == 0 || month - 1 > 11 || year > 99) return RqbStamp{0, 0, marks};
    const uint32_t seconds =
        mk_uxtime(2000 + (int)year, (int)month, (int)day, (int)hour, (int)minute, (int)second);
    cache.seconds = seconds;
    if (!seconds) return RqbStamp{0, 0, marks};
    // The milliseconds and marks read from the stamp again: fewer values held across the call.
    const unsigned again = (unsigned)stamp[0] | (unsigned)stamp[1] << 8;
    return RqbStamp{seconds, (uint16_t)(again - cache.msBase), (uint8_t)(stamp[2] & (kMarkIv | kMarkR1))};
}

RqbStamp rqbDecodeStamp(const uint8_t* stamp, RqbStampCache* cache) {
    if (cache) return rqbDecodeStampCached(stamp, *cache);
    RqbStampCache local;
    return rqbConvertStamp(stamp, local);
}

RqbStamp rqbDecodeTimeStamp(const uint8_t* stamp) {
    return rqbDecodeStamp(stamp, nullptr);
}

char* rqbTimeStampText(const uint8_t* stamp, char* buffer) {
    char* end = rqbPutStampText(buffer, rqbDecodeTimeStamp(stamp), nullptr);
    *end = 0;
    return buffer;
}
