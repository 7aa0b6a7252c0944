// Payloads and messages of the data sets, and the floor.
//
// Station data is what a station's devices send: a burst of changes per frame, its stamps a few
// milliseconds apart from a start that moves on by about 1.7 s a frame (so a frame mostly stays within
// a second and crosses second and minute boundaries as often as such bursts do), object numbers over the
// whole range, values that change from frame to frame, and 512 senders whose frames interleave.
#include "frames.h"

#include "rqbus/rqb.h"

#include <cstring>

namespace bench {

namespace {

constexpr uint32_t kStampBase = 1766000000; // 17.12.2025 19:33:20 GMT
constexpr uint32_t kBurstStepMs = 1700;

uint16_t le16(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// A fixed pseudo-random sequence per frame, so every build and run sees the same bytes.
struct Sequence {
    uint32_t state;
    explicit Sequence(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) { next(); }
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

void putStamp(Bytes& p, uint64_t ms) {
    const Bytes s = cp56((uint32_t)(ms / 1000), (uint16_t)(ms % 1000));
    p.insert(p.end(), s.begin(), s.end());
}

void putFloat(Bytes& p, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    putLe32(p, bits);
}

Bytes benchPayload(const FrameCase& c, uint8_t n) {
    Bytes p;
    for (uint32_t i = 0; i < c.items; ++i) {
        putLe16(p, (uint16_t)(i + 1));
        uint8_t q = c.kind == Kind::RqbStatus ? (uint8_t)((i + n) & 1) : 0;
        if (c.stamped) q |= 0x08;
        p.push_back(q);
        if (c.kind == Kind::RqbAnalog) putFloat(p, 100.0f + 1.25f * (float)i + 0.001f * (float)n);
        // Items of a burst taken 37 ms apart: a frame spans a few seconds.
        if (c.stamped) putStamp(p, (uint64_t)(kStampBase + n) * 1000 + i * 37);
    }
    return p;
}

// Station items: object numbers over 1..objects, mostly good qualities, changing values; each stamp is
// stampAt(i) ms.
template <class StampAt>
void putStationItems(Bytes& p, Kind kind, bool stamped, uint32_t items, uint32_t objects, Sequence& r,
                     StampAt stampAt) {
    for (uint32_t i = 0; i < items; ++i) {
        putLe16(p, (uint16_t)(1 + r.next() % objects));
        // Mostly good values; now and then an invalid or substituted one.
        const uint32_t flags = r.next();
        uint8_t q = (flags & 15) == 0 ? 0x80 : (flags & 15) == 1 ? 0x40 : 0;
        if (kind == Kind::RqbStatus) q |= (uint8_t)((flags >> 4) & 3);
        if (stamped) q |= 0x08;
        p.push_back(q);
        if (kind == Kind::RqbAnalog) putFloat(p, (float)((int32_t)(r.next() % 2000000) - 500000) / 100.0f);
        if (stamped) putStamp(p, stampAt(i));
    }
}

Bytes stationPayload(const FrameCase& c, uint32_t k) {
    Sequence r(k + 1);
    Bytes p;
    uint64_t at = (uint64_t)kStampBase * 1000 + (uint64_t)k * kBurstStepMs + r.next() % 300;
    putStationItems(p, c.kind, c.stamped, c.items, c.objectCount(), r, [&](uint32_t i) -> uint64_t {
        const uint64_t nth = (uint64_t)k * c.items + i;
        if (c.data == Data::Worst) return ((uint64_t)kStampBase + nth * 61) * 1000 + r.next() % 1000;
        if (c.data == Data::Days) {
            const uint64_t second = r.next() % 86400;
            return ((uint64_t)kStampBase + nth * 86400 + second) * 1000 + r.next() % 1000;
        }
        at += 1 + r.next() % 12;
        return at;
    });
    return p;
}

} // namespace

uint32_t frameCount(const FrameCase& c) {
    if (c.kind == Kind::RqbMix) return kStreamFrames;
    return c.data == Data::Bench ? kFrames : kStationFrames;
}

Bytes rqbPayload(const FrameCase& c, uint32_t k) {
    if (c.kind == Kind::RqbTime) { // the device's clock, a frame a second
        Bytes p;
        putLe32(p, kStampBase + k);
        putLe16(p, (uint16_t)(k * 7 % 1000));
        return p;
    }
    if (c.kind == Kind::RqbControl) // confirmations of select and execute, on and off, for the last control
        return {(uint8_t)c.controls, (uint8_t)(c.controls >> 8), (uint8_t)(k % 2 ? 0x01 : 0x81)};
    return c.data == Data::Bench ? benchPayload(c, (uint8_t)k) : stationPayload(c, k);
}

// The station stream: 70 % status frames (stamped bursts of 1..4 or 5..25 changes), 20 % analogs (six
// in ten a full cyclic frame of 36 plain values, the rest 1..18 stamped changes), 5 % TIME frames, 5 %
// answers to controls; objects over 1..65535. Frame 37 of every hundred has a wrong check word, frame 71
// a sender outside the devices. The station's clock moves on 50..450 ms a frame.
std::vector<StreamFrame> stationStream(const FrameCase& c) {
    Sequence r(0x5EED);
    std::vector<uint8_t> nextN(kStreamDevices, 0);
    std::vector<StreamFrame> out;
    uint64_t clockMs = (uint64_t)kStampBase * 1000;
    for (uint32_t k = 0; k < kStreamFrames; ++k) {
        clockMs += 50 + r.next() % 400;
        StreamFrame f{};
        f.stranger = k % 100 == 71;
        f.badCheck = k % 100 == 37;
        const uint32_t device = f.stranger ? kStreamDevices + k : r.next() % kStreamDevices;
        f.port = device % c.ports;
        const uint32_t pick = r.next() % 100;
        Bytes p;
        uint8_t cot = 3;
        uint64_t at = clockMs;
        const auto burst = [&](uint32_t) { return at += 1 + r.next() % 12; };
        if (pick < 70) {
            f.type = RQB_TYPE_STATUSES;
            f.stamped = true;
            f.items = r.next() % 2 ? 1 + r.next() % 4 : 5 + r.next() % 21;
            putStationItems(p, Kind::RqbStatus, true, f.items, 65535, r, burst);
        } else if (pick < 90) {
            f.type = RQB_TYPE_ANALOGS;
            f.stamped = r.next() % 10 >= 6;
            f.items = f.stamped ? 1 + r.next() % 18 : 36;
            putStationItems(p, Kind::RqbAnalog, f.stamped, f.items, 65535, r, burst);
        } else if (pick < 95) {
            f.type = RQB_TYPE_TIME;
            f.items = 1;
            putLe32(p, (uint32_t)(clockMs / 1000));
            putLe16(p, (uint16_t)(clockMs % 1000));
        } else {
            f.type = RQB_TYPE_CONTROL;
            f.items = 1;
            const uint32_t number = 1 + r.next() % kStreamControls;
            p = {(uint8_t)number, 0, (uint8_t)(r.next() % 2 ? 0x81 : 0x01)};
            cot = r.next() % 4 ? 7 : 10;
        }
        const uint8_t n = f.stranger ? 0 : nextN[device]++;
        f.bytes = rqbFrame(n, f.type, cot, p, (device + 1) << 8 | 5);
        if (f.badCheck) f.bytes.back() ^= 0x01;
        out.push_back(std::move(f));
    }
    return out;
}

uint32_t rqbSender(const FrameCase& c, uint32_t k) {
    // The low byte stays 5: a sender id never reads as a KORVEN-IP-T frame.
    return (k % c.senderCount()) << 8 | 5;
}

uint8_t rqbSequence(const FrameCase& c, uint32_t k) {
    return (uint8_t)(k / c.senderCount());
}

Bytes xaltMessage(const FrameCase& c, uint32_t k) {
    const uint8_t n = (uint8_t)k;
    Bytes m;
    if (c.unitHeader) m = {0xFA, 0xCE, 0xCC, 0x12, 0x34, 0x56};
    if (c.kind == Kind::XaltStatus) {
        m.insert(m.end(), {'D', ' ', 0x00, 0x00, 0x08});
        putLe32(m, 0x5A5A5A5Au ^ n);
        return m;
    }
    m.insert(m.end(), {'H', 0x00, 0x00, 0x80, (uint8_t)(2 * c.items)});
    for (uint32_t i = 0; i < c.items; ++i)
        putLe16(m, (uint16_t)(int16_t)(100 * (int)i - 3000 + n));
    return m;
}

namespace {
// Days from 1970-01-01 of a civil date (years 2000..2099 here).
int64_t days(int y, int m, int d) {
    y -= m <= 2;
    const int64_t era = y / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// The seconds of the last stamp converted, for the stamps of the same second that follow.
struct SecondCache {
    uint64_t fields = ~UINT64_C(0); // bytes 2..6
    uint32_t msBase = 0;
    uint32_t seconds = 0;
};
} // namespace

uint64_t floorRqb(const uint8_t* f, uint32_t length) {
    if (length < 13 || f[2] == 0x08 || f[2] == 0xCC) return 0;
    if (f[7] == RQB_TYPE_TIME) return length >= 19 ? le32(f + 9) + le16(f + 13) : 0;
    if (f[7] == RQB_TYPE_CONTROL) return length >= 16 ? le16(f + 9) ^ f[11] ^ f[8] : 0;
    const bool analog = f[7] == 1;
    const uint8_t* payload = f + 9;
    const uint32_t payloadLen = length - 13;
    const uint32_t fixed = analog ? 7 : 3;
    uint64_t sum = f[6] + f[8] + le32(f + 2);
    SecondCache cache;
    uint32_t at = 0;
    while (payloadLen - at >= fixed) {
        const uint8_t* item = payload + at;
        const uint16_t number = le16(item);
        if (!number) break;
        const uint8_t q = item[2];
        const uint32_t bits = analog ? le32(item + 3) : 0;
        uint32_t seconds = 0, ms = 0;
        if (q & 0x08) {
            if (payloadLen - at - fixed < 7) break;
            const uint8_t* s = item + fixed;
            const unsigned msMin = le16(s);
            const uint64_t fields = (uint64_t)le32(s + 2) | (uint64_t)s[6] << 32;
            if (cache.seconds && fields == cache.fields && msMin - cache.msBase < 1000) {
                seconds = cache.seconds;
                ms = msMin - cache.msBase;
            } else {
                const int minute = s[2] & 0x3F, hour = s[3] & 0x1F, day = s[4] & 0x1F, month = s[5] & 0x0F,
                          year = s[6] & 0x7F;
                if (minute <= 59 && msMin <= 59999 && hour <= 23 && day && month && month <= 12 &&
                    year <= 99) {
                    seconds = (uint32_t)(days(2000 + year, month, day) * 86400 + hour * 3600 + minute * 60 +
                                         msMin / 1000);
                    ms = msMin % 1000;
                    cache = {fields, msMin - ms, seconds};
                }
            }
        }
        sum += number ^ q ^ bits ^ seconds ^ ms;
        at += fixed + ((q & 0x08) ? 7 : 0);
    }
    return sum;
}

uint64_t floorXalt(const uint8_t* f, uint32_t length) {
    uint64_t sum = 0;
    if (length >= 6 && f[0] == 0xFA && f[1] == 0xCE) {
        sum = f[3] ^ f[4] ^ f[5];
        f += 6;
        length -= 6;
    }
    if (length >= 9 && f[0] == 'D') {
        const uint32_t word = le32(f + 5);
        for (uint32_t i = 0; i < 32; ++i)
            sum += (word >> i) & 1;
        return sum;
    }
    if (length < 7 || f[0] != 'H') return 0;
    const uint32_t n = f[4];
    for (uint32_t i = 0; i < n / 2 && i < 64; ++i)
        sum += (uint16_t)le16(f + 5 + 2 * i);
    return sum;
}

} // namespace bench
