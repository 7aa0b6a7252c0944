// A port with an RQ-BUS device behind the test host, and frames built as a bus station builds them.
#pragma once

#include "rqbus/rqb.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace rqbt {

using th::Bytes;
using th::Path;

// CRC-32/ISO-HDLC, computed here independently of the host library.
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

constexpr uint32_t kMask = 0x5A3C96E1u;

inline void putLe32(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back((uint8_t)(value >> (8 * i)));
}
inline uint32_t le32(const Bytes& bytes, size_t at) {
    return (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16 |
           (uint32_t)bytes[at + 3] << 24;
}
inline uint16_t le16(const Bytes& bytes, size_t at) {
    return (uint16_t)(bytes[at] | bytes[at + 1] << 8);
}

// A frame as a station with this password (empty: none) sends it; crc false: check word 0.
inline Bytes frame(uint32_t id, uint8_t n, uint8_t type, uint8_t cot, const Bytes& payload,
                   const std::string& password = "", bool crc = true) {
    Bytes f{0xFA, 0xCE};
    putLe32(f, id);
    f.push_back(n);
    f.push_back(type);
    f.push_back(cot);
    f.insert(f.end(), payload.begin(), payload.end());
    const uint32_t check =
        crc ? crc32(f.data(), f.size()) ^ (password.empty() ? 0u : crc32(password)) ^ kMask : 0u;
    putLe32(f, check);
    return f;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class RqbTest : public ::testing::Test {
  protected:
    static constexpr uint32_t kD = 10;
    static constexpr int32_t kA = 1, kP = 2;

    th::Host& host = th::Host::get();
    std::unique_ptr<th::Port> port;
    std::unique_ptr<th::Node> node;

    void SetUp() override {
        host.reset();
        ASSERT_EQ(host.start(), 0);
        port = std::make_unique<th::Port>(kD, kA, kP);
        node = std::make_unique<th::Node>("TMO_QRBUS");
    }
    void TearDown() override {
        port.reset();
        node.reset();
    }

    // Attaches the node built so far and returns the device.
    RqbDevice* attach() {
        EXPECT_EQ(port->attach(*node), 0);
        host.clearRecords();
        port->clearSends();
        return device();
    }
    RqbDevice* device() {
        auto* base = static_cast<PortBase*>(port->target()->slot);
        return base ? static_cast<RqbDevice*>(base->rqbDev) : nullptr;
    }

    static Path devPath() { return {(int32_t)kD, kA, kP, 1}; }
    static Path childPath(int32_t child) { return {(int32_t)kD, kA, kP, 1, child}; }

    std::vector<th::TraceRec> tracesAt(const Path& path) {
        std::vector<th::TraceRec> out;
        for (auto& t : host.traces())
            if (t.addr == path) out.push_back(t);
        return out;
    }
    std::vector<std::string> traceTexts(const Path& path) {
        std::vector<std::string> out;
        for (auto& t : tracesAt(path))
            out.push_back(t.text);
        return out;
    }
    std::vector<std::string> messagesAt(const Path& path) {
        std::vector<std::string> out;
        for (auto& m : host.portMessages())
            if (m.addr == path) out.push_back(m.text);
        return out;
    }
};

} // namespace rqbt
