// The 7-byte item time stamp (CP56Time2a layout) and its trace text.
#include "rqbus/data/item_trace.h"

#include "host/qvs.h"

namespace {
constexpr uint8_t kMarkIv = 0x80;
constexpr uint8_t kMarkR1 = 0x40;
} // namespace

RqbStamp rqbConvertStamp(const uint8_t* stamp, RqbStampCache& cache) {
    auto millis = [stamp] { return (unsigned)stamp[0] | (unsigned)stamp[1] << 8; };
    if (millis() > 59999) return RqbStamp{0, 0, (uint8_t)(stamp[2] & (kMarkIv | kMarkR1))};
    const unsigned minute = stamp[2] & 0x3F;
    const unsigned hour = stamp[3] & 0x1F;
    const unsigned day = stamp[4] & 0x1F;
    const unsigned month = stamp[5] & 0x0F;
    const unsigned year = stamp[6] & 0x7F;
    uint32_t seconds = 0;
    if (minute <= 59 && hour <= 23 && day != 0 && month - 1 <= 11 && year <= 99)
        seconds =
            mk_uxtime(2000 + (int)year, (int)month, (int)day, (int)hour, (int)minute, (int)(millis() / 1000));
    // The rest read from the stamp again: fewer values held across the call.
    const unsigned ms = millis();
    const uint32_t msBase = ms / 1000 * 1000;
    cache.fields = rqbStampFields(stamp);
    cache.msBase = msBase;
    cache.seconds = seconds;
    const uint8_t marks = (uint8_t)(stamp[2] & (kMarkIv | kMarkR1));
    if (!seconds) return RqbStamp{0, 0, marks};
    return RqbStamp{seconds, (uint16_t)(ms - msBase), marks};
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
