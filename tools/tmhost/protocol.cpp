/*
 * Builds and parses the field side's byte strings, with multi-byte numbers written low byte first
 * through putU16 and putU32. rqbDecode reads the layout rqbEncode writes: two fixed bytes, sender,
 * n, type, cot, payload and a closing check word. The xalt functions put the optional unit header
 * before a five-byte head and then append their values.
 */
#include "protocol.h"

#include "host/qvs.h"

#include <cstring>

namespace tmhost {

void putU16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void putU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void putFloat(Bytes& out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    putU32(out, bits);
}

uint32_t passwordCrc(const std::string& password) {
    // 0 for an empty password leaves the check word unchanged, since passwCrc is only XORed into
    // it.
    return password.empty() ? 0 : qvsCrc32(password.data(), uint32_t(password.size()));
}

Bytes rqbEncode(const RqbFrame& frame, bool useCrc, uint32_t passwCrc) {
    Bytes out{0xFA, 0xCE};
    putU32(out, frame.sender);
    out.push_back(frame.n);
    out.push_back(frame.type);
    out.push_back(frame.cot);
    out.insert(out.end(), frame.payload.begin(), frame.payload.end());
    // The CRC covers the whole frame so far, the two fixed bytes included. Without checks a zero
    // word still goes out, so the length stays the same.
    putU32(out, useCrc ? qvsCrc32(out.data(), uint32_t(out.size())) ^ passwCrc ^ kRqbCheckMask : 0);
    return out;
}

bool rqbDecode(const Bytes& bytes, bool useCrc, uint32_t passwCrc, RqbFrame* frame, bool* checkOk) {
    // 13 bytes is a frame with no payload: 2 fixed, 4 of sender, 3 single bytes and 4 of check
    // word.
    if (bytes.size() < 13 || bytes[0] != 0xFA || bytes[1] != 0xCE) return false;
    uint32_t length = uint32_t(bytes.size());
    frame->sender =
        uint32_t(bytes[2]) | uint32_t(bytes[3]) << 8 | uint32_t(bytes[4]) << 16 | uint32_t(bytes[5]) << 24;
    frame->n = bytes[6];
    frame->type = bytes[7];
    frame->cot = bytes[8];
    frame->payload.assign(bytes.begin() + 9, bytes.end() - 4);
    std::memcpy(&frame->checkWord, bytes.data() + length - 4, 4);
    uint32_t expected = useCrc ? qvsCrc32(bytes.data(), length - 4) ^ passwCrc ^ kRqbCheckMask : 0;
    *checkOk = !useCrc || expected == frame->checkWord;
    return true;
}

Bytes cp56(uint32_t seconds, uint16_t ms) {
    int year, month, day, hour, minute, second;
    if (!parse_uxtime(seconds, &year, &month, &day, &hour, &minute, &second)) return Bytes(7, 0);
    Bytes out;
    // Seconds and milliseconds share one 16-bit field: 59 s and 999 ms give 59999, which still
    // fits.
    putU16(out, uint16_t(second * 1000 + ms % 1000));
    out.push_back(uint8_t(minute));
    out.push_back(uint8_t(hour));
    out.push_back(uint8_t(day));
    out.push_back(uint8_t(month));
    out.push_back(uint8_t(year % 100));
    return out;
}

static Bytes headed(const Bytes& unit) {
    // A unit of any size other than 6 adds no header.
    return unit.size() == 6 ? unit : Bytes{};
}

Bytes xaltTime(const Bytes& unit, uint32_t seconds, uint16_t ms) {
    Bytes out = headed(unit);
    out.insert(out.end(), {0x01, 0x18, 0x80, 0x01, 0x00});
    putU32(out, seconds);
    putU16(out, ms);
    return out;
}

Bytes xaltAnalogs(const Bytes& unit, uint8_t block, uint8_t first, const std::vector<int16_t>& values) {
    Bytes out = headed(unit);
    // The length counts bytes, two per value, so one byte holds it for up to 127 values. A first
    // of 5 is sent as 0x85.
    out.insert(out.end(), {'H', 0x00, block, uint8_t(0x80 | (first & 0x3F)), uint8_t(values.size() * 2)});
    for (int16_t v : values)
        putU16(out, uint16_t(v));
    return out;
}

Bytes xaltStatuses(const Bytes& unit, uint32_t word) {
    Bytes out = headed(unit);
    out.insert(out.end(), {'D', ' ', 0x00, 0x00, 0x08});
    putU32(out, word);
    return out;
}

} // namespace tmhost
