// Field-side encoding shared by the simulators: RQ-BUS frames with their check word, CP56Time2a stamps,
// and KORVEN-IP-T messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tmhost {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRqbCheckMask = 0x5A3C96E1u;

struct RqbFrame {
    uint32_t sender = 0;
    uint8_t n = 0;
    uint8_t type = 0;
    uint8_t cot = 0;
    Bytes payload;
    uint32_t checkWord = 0;
};

uint32_t passwordCrc(const std::string& password); // 0 for none
Bytes rqbEncode(const RqbFrame& frame, bool useCrc, uint32_t passwCrc);
// false for anything that is not an RQ-BUS frame; checkOk tells whether its check word is right.
bool rqbDecode(const Bytes& bytes, bool useCrc, uint32_t passwCrc, RqbFrame* frame, bool* checkOk);

// 7-byte CP56Time2a of a GMT instant.
Bytes cp56(uint32_t seconds, uint16_t ms);

void putU16(Bytes& out, uint16_t v);
void putU32(Bytes& out, uint32_t v);
void putFloat(Bytes& out, float v);

// KORVEN-IP-T messages, with the 6-byte unit-address header when `unit` is not empty.
Bytes xaltTime(const Bytes& unit, uint32_t seconds, uint16_t ms);
Bytes xaltAnalogs(const Bytes& unit, uint8_t block, uint8_t first, const std::vector<int16_t>& values);
Bytes xaltStatuses(const Bytes& unit, uint32_t word);

} // namespace tmhost
