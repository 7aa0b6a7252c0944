// Writes the captures the dissector tests read: every form of both protocols, good, malformed and cut
// short, as the project's own encoders and recorder produce them. Usage: make_captures DIR
#include "tools/tmhost/pcapng_writer.h"
#include "tools/tmhost/protocol.h"

#include <cstdio>
#include <string>

using namespace tmhost;

namespace {

constexpr uint32_t kT0 = 1710506710; // 15.03.2024 12:45:10 GMT
const UdpAddress kHostRqb{0x7F000001, 47101}, kFieldRqb{0x7F000001, 47102};
const UdpAddress kHostOther{0x7F000001, 40001}, kFieldOther{0x7F000001, 40002};
const UdpAddress kHostXalt{0x7F000001, 47201}, kFieldXalt{0x7F000001, 47202};

struct Capture {
    PcapngWriter out;
    int64_t us = int64_t(kT0) * 1000000;
    void field(const UdpAddress& host, const UdpAddress& fieldSide, const Bytes& b, size_t snap = 0) {
        us += 100000;
        out.datagram(us, fieldSide, host, b, false, snap);
    }
    void host(const UdpAddress& hostSide, const UdpAddress& fieldSide, const Bytes& b) {
        us += 100000;
        out.datagram(us, hostSide, fieldSide, b, true);
    }
};

Bytes frame(uint32_t sender, uint8_t n, uint8_t type, uint8_t cot, Bytes payload, bool check = true,
            const char* password = "bench-secret") {
    RqbFrame f;
    f.sender = sender;
    f.n = n;
    f.type = type;
    f.cot = cot;
    f.payload = std::move(payload);
    return rqbEncode(f, check, passwordCrc(password));
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes analog(uint16_t number, uint8_t q, float v) {
    Bytes b;
    putU16(b, number);
    b.push_back(q);
    putFloat(b, v);
    return b;
}

bool writeRqbus(const std::string& path) {
    Capture c;
    std::string error;
    if (!c.out.open(path, "rqbus dissector cases", &error)) return false;
    const UdpAddress &h = kHostRqb, &f = kFieldRqb;
    // 1: three statuses: plain 1, two-bit state 10 (on), two-bit state 00 (between) not valid, invalid
    c.field(h, f, frame(0x2A, 5, 2, 3, {0x05, 0x00, 0x01, 0x06, 0x00, 0x06, 0x07, 0x00, 0xC4, 0x00, 0x00}));
    // 2: two analogs, the second stamped 15.03.2024 12:45:10.000
    c.field(h, f,
            frame(0x2A, 6, 1, 3, cat({analog(101, 0x00, 1.5f), analog(102, 0x08, 230.25f), cp56(kT0, 0)})));
    // 3: a stamped status, flagged (q 0x38), stamp with iv and r1, 250 ms
    {
        Bytes stamp = cp56(kT0 + 1, 250);
        stamp[2] |= 0xC0;
        c.field(h, f, frame(0x2A, 7, 2, 3, cat({{0x08, 0x00, 0x39}, stamp})));
    }
    // 4..9: a select and execute from the host, the answers, termination, a failure
    c.host(h, f, frame(1, 0, 3, 6, {0x0C, 0x00, 0x81}));
    c.field(h, f, frame(0x2A, 8, 3, 7, {0x0C, 0x00, 0x81}));
    c.host(h, f, frame(1, 1, 3, 6, {0x0C, 0x00, 0x01}));
    c.field(h, f, frame(0x2A, 9, 3, 7, {0x0C, 0x00, 0x01}));
    c.field(h, f, frame(0x2A, 10, 3, 10, {0x0C, 0x00, 0x01}));
    c.field(h, f, frame(0x2A, 11, 3, 47, {0x0C, 0x00, 0x80}));
    // 10, 11: the additional command OFF and its acknowledgement
    c.host(h, f, frame(1, 2, 3, 16, {0x0D, 0x00, 0x80}));
    c.field(h, f, frame(0x2A, 12, 3, 17, {0x0D, 0x00, 0x80}));
    // 12: a time frame with milliseconds; 13: 4 bytes, no milliseconds; 14: milliseconds 1000 (dropped)
    {
        Bytes t;
        putU32(t, kT0);
        putU16(t, 250);
        c.field(h, f, frame(0x2A, 13, 4, 3, t));
        c.field(h, f, frame(0x2A, 14, 4, 3, Bytes(t.begin(), t.begin() + 4)));
        t[4] = 0xE8;
        t[5] = 0x03;
        c.field(h, f, frame(0x2A, 15, 4, 3, t));
    }
    // 15: bad check word (another password); 16: no check word; 17: SILENCE; 18: type 200
    c.field(h, f, frame(0x2A, 16, 2, 3, {0x05, 0x00, 0x00}, true, "other"));
    c.field(h, f, frame(0x2A, 17, 2, 3, {0x05, 0x00, 0x01}, false));
    c.field(h, f, frame(0x2A, 18, 5, 3, {}));
    c.field(h, f, frame(0x2A, 19, 200, 3, {0xAB}));
    // 19: an analog announcing a stamp that does not fit; 20: a rejected stamp (minute 60)
    c.field(h, f, frame(0x2A, 20, 1, 3, cat({analog(101, 0x08, 2.0f), {0x00, 0x00, 0x3C}})));
    {
        Bytes stamp = cp56(kT0, 0);
        stamp[2] = 60;
        c.field(h, f, frame(0x2A, 21, 2, 3, cat({{0x09, 0x00, 0x09}, stamp})));
    }
    // 21: cut short by the capture (28 header bytes and 13 of the frame's 19: one item and a half)
    c.field(h, f, frame(0x2A, 22, 2, 3, {0x05, 0x00, 0x01, 0x06, 0x00, 0x00}), 28 + 13);
    // 22: too short for a frame (Decode As only); 23: found by the heuristic on another port
    c.field(h, f, {0xFA, 0xCE, 0x2A, 0x00, 0x00});
    c.field(kHostOther, kFieldOther, frame(0x77, 0, 2, 20, {0x01, 0x00, 0x01}));
    c.out.close();
    return true;
}

// A device whose id is the host's own (1): every frame of a command's exchange, both directions, told
// apart by their causes of transmission alone.
bool writeSameId(const std::string& path) {
    Capture c;
    std::string error;
    if (!c.out.open(path, "rqbus: a device with the host's id", &error)) return false;
    const UdpAddress &h = kHostRqb, &f = kFieldRqb;
    c.host(h, f, frame(1, 0, 3, 6, {0x0C, 0x00, 0x81}));   // 1: SELECT ON
    c.field(h, f, frame(1, 0, 3, 7, {0x0C, 0x00, 0x81}));  // 2: ACK SELECT ON
    c.host(h, f, frame(1, 1, 3, 6, {0x0C, 0x00, 0x01}));   // 3: EXECUTE ON
    c.field(h, f, frame(1, 1, 3, 7, {0x0C, 0x00, 0x01}));  // 4: ACK EXEC ON
    c.field(h, f, frame(1, 2, 3, 10, {0x0C, 0x00, 0x01})); // 5: TERMINATION
    c.host(h, f, frame(1, 2, 3, 6, {0x0C, 0x00, 0x80}));   // 6: SELECT OFF
    c.field(h, f, frame(1, 3, 3, 7, {0x0C, 0x00, 0x80}));  // 7: ACK SELECT OFF
    c.host(h, f, frame(1, 3, 3, 6, {0x0C, 0x00, 0x00}));   // 8: EXECUTE OFF
    c.field(h, f, frame(1, 4, 3, 7, {0x0C, 0x00, 0x00}));  // 9: ACK EXEC OFF
    c.field(h, f, frame(1, 5, 3, 47, {0x0C, 0x00, 0x00})); // 10: ERROR (a refusal)
    c.field(h, f, frame(1, 6, 3, 0, {0x0C, 0x00, 0x81}));  // 11: ERROR (COT 0)
    c.host(h, f, frame(1, 4, 3, 16, {0x0D, 0x00, 0x81}));  // 12: ADDITIONAL ON
    c.field(h, f, frame(1, 7, 3, 17, {0x0D, 0x00, 0x81})); // 13: ADDITIONAL ACK
    c.field(h, f, frame(1, 8, 3, 7, {0x0C, 0x00, 0x85}));  // 14: ignore bit: dropped untraced
    c.field(h, f, frame(1, 9, 2, 6, {0x05, 0x00, 0x01}));  // 15: statuses with a command's COT
    {
        Bytes t;
        putU32(t, kT0);
        putU16(t, 0);
        c.field(h, f, frame(1, 10, 4, 16, t)); // 16: time with the additional command's COT
    }
    c.out.close();
    return true;
}

bool writeKorven(const std::string& path) {
    Capture c;
    std::string error;
    if (!c.out.open(path, "korven dissector cases", &error)) return false;
    const UdpAddress &h = kHostXalt, &f = kFieldXalt;
    const Bytes unit{0xFA, 0xCE, 0xCC, 0x01, 0x02, 0x03};
    c.field(h, f, xaltTime({}, kT0, 250));                           // 1: bare time
    c.field(h, f, xaltTime(unit, kT0 + 1, 0));                       // 2: headed time
    c.field(h, f, xaltAnalogs(unit, 1, 0, {100, -5}));               // 3: headed analogs
    c.field(h, f, xaltAnalogs({}, 0, 62, {1, 2, 3, 4}));             // 4: bare, two past index 63
    c.field(h, f, xaltStatuses(unit, 0x80000005));                   // 5: headed statuses
    c.field(h, f, xaltStatuses({}, 0x00000100));                     // 6: bare statuses
    c.field(h, f, {0x44, 0x20, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00}); // 7: statuses one byte short
    c.field(h, f, {'H', 0x00, 0x02, 0x80, 0x03, 0x01, 0x00, 0x02});  // 8: odd count
    c.field(h, f, xaltStatuses(unit, 0x0000FFFF), 28 + 12);          // 9: cut short by the capture
    c.field(h, f, {0x01, 0x02, 0x03, 0x04, 0x05});                   // 10: no form (Decode As only)
    c.field(kHostOther, kFieldOther, xaltAnalogs(unit, 7, 3, {42})); // 11: heuristic, another port
    c.out.close();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_captures DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    if (!writeRqbus(dir + "/rqbus.pcapng") || !writeSameId(dir + "/rqbus-same-id.pcapng") ||
        !writeKorven(dir + "/korven.pcapng")) {
        std::fprintf(stderr, "make_captures: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
