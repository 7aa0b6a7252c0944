// The bytes of the benchmark cases: RQ-BUS payloads and KORVEN-IP-T messages of each data set, and the
// floor that walks them.
#pragma once

#include "cases.h"

namespace bench {

inline void putLe16(Bytes& b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
inline void putLe32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back((uint8_t)(v >> (8 * i)));
}

uint32_t frameCount(const FrameCase& c); // frames in the case's rotation
// Frame `k` of the case: its payload (RQ-BUS), sender and packet number, or its message (KORVEN-IP-T).
Bytes rqbPayload(const FrameCase& c, uint32_t k);
uint32_t rqbSender(const FrameCase& c, uint32_t k);
uint8_t rqbSequence(const FrameCase& c, uint32_t k);
Bytes xaltMessage(const FrameCase& c, uint32_t k);

// A frame of the station stream (Kind::RqbMix): whole, check word and all, with the port it comes in on.
struct StreamFrame {
    Bytes bytes;
    uint32_t port;
    uint32_t items;
    uint8_t type;
    bool stamped;
    bool badCheck; // its check word is wrong
    bool stranger; // its sender is none of the station's devices
};
std::vector<StreamFrame> stationStream(const FrameCase& c);

// The plain loop over the same bytes: header and items read, stamps range-checked and turned into
// seconds with the per-second cache the driver keeps per frame; returns a checksum.
uint64_t floorRqb(const uint8_t* frame, uint32_t length);
uint64_t floorXalt(const uint8_t* message, uint32_t length);

} // namespace bench
