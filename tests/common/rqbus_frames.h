// RQ-BUS frames as a bus station builds them, for every test that feeds or checks one: the check word is
// computed here, independently of the driver and of the host library.
#pragma once

#include "testhost/testhost.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace tf {

using th::Bytes;

constexpr uint32_t kCheckMask = 0x5A3C96E1u; // check word = CRC-32 ^ CRC-32 of the password ^ mask

// CRC-32/ISO-HDLC.
inline uint32_t crc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
inline uint32_t crc32(const std::string& text) {
    return crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

inline void putLe16(Bytes& bytes, uint16_t value) {
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}
inline void putLe32(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}
inline uint32_t le32(const Bytes& bytes, size_t at) {
    return (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16 |
           (uint32_t)bytes[at + 3] << 24;
}
inline uint16_t le16(const Bytes& bytes, size_t at) {
    return (uint16_t)(bytes[at] | bytes[at + 1] << 8);
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// FA CE, sender id, N, type, COT, payload, check word keyed by the password (empty: none); crc false: a
// check word of 0, as a station without check words sends it.
inline Bytes frame(uint32_t id, uint8_t n, uint8_t type, uint8_t cot, const Bytes& payload,
                   const std::string& password = "", bool crc = true) {
    Bytes f{0xFA, 0xCE};
    putLe32(f, id);
    f.push_back(n);
    f.push_back(type);
    f.push_back(cot);
    f.insert(f.end(), payload.begin(), payload.end());
    putLe32(f, crc ? crc32(f.data(), f.size()) ^ (password.empty() ? 0u : crc32(password)) ^ kCheckMask : 0u);
    return f;
}

} // namespace tf
