// The 7-byte item time stamp (CP56Time2a layout) and its trace text.
#include "rqbus/data/item_trace.h"

#include "host/qvs.h"

uint32_t rqbAskStampSeconds(const uint8_t* stamp, RqbStampCache& cache) {
    const unsigned ms = (unsigned)stamp[0] | (unsigned)stamp[1] << 8;
    if (ms > 59999) return 0;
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
    if (minute > 59 || hour > 23 || day == 0 || month - 1 > 11 || year > 99) return 0;
    // The last act: a tail call, with nothing held across it.
    return mk_uxtime(2000 + (int)year, (int)month, (int)day, (int)hour, (int)minute, (int)second);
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
