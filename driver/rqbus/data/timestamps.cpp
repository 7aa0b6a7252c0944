// The 7-byte item time stamp (CP56Time2a layout) and its trace text.
#include "rqbus/rqb.h"

#include "host/diag/diag.h"
#include "host/qvs.h"

#include <stdio.h>

namespace {
constexpr uint8_t kMarkIv = 0x80;
constexpr uint8_t kMarkR1 = 0x40;
} // namespace

RqbStamp rqbDecodeTimeStamp(const uint8_t* stamp) {
    RqbStamp result{0, 0, (uint8_t)(stamp[2] & (kMarkIv | kMarkR1))};
    const unsigned ms = (unsigned)stamp[0] | (unsigned)stamp[1] << 8;
    const int minute = stamp[2] & 0x3F;
    const int hour = stamp[3] & 0x1F;
    const int day = stamp[4] & 0x1F;
    const int month = stamp[5] & 0x0F;
    const int year = stamp[6] & 0x7F;
    if (minute > 59 || ms > 59999 || hour > 23 || day == 0 || month == 0 || month > 12 || year > 99)
        return result;
    const uint32_t seconds = mk_uxtime(2000 + year, month, day, hour, minute, (int)(ms / 1000));
    if (!seconds) return result;
    result.seconds = seconds;
    result.ms = (uint16_t)(ms % 1000);
    return result;
}

char* rqbTimeStampText(const uint8_t* stamp, char* buffer) {
    const char* name = ktLang("TIME", "ВР");
    const RqbStamp decoded = rqbDecodeTimeStamp(stamp);
    if (!decoded.seconds) {
        snprintf(buffer, 64, "%s=?", name);
        return buffer;
    }
    const char* marks = "";
    if ((decoded.marks & (kMarkIv | kMarkR1)) == (kMarkIv | kMarkR1))
        marks = "(iv,r1)";
    else if (decoded.marks & kMarkIv)
        marks = "(iv)";
    else if (decoded.marks & kMarkR1)
        marks = "(r1)";
    char timeText[32] = ""; // the host's text fits 32 bytes
    sprint_uxtime(decoded.seconds, timeText);
    timeText[sizeof timeText - 1] = 0;
    snprintf(buffer, 64, "%s%s=%s.%03u", name, marks, timeText, (unsigned)(decoded.ms % 1000u));
    return buffer;
}
