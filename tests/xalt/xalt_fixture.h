// A port with one KORVEN-IP-T device on the test host, and builders of the unit's messages.
#pragma once

#include "common/host_view.h"
#include "port/port.h"
#include "testhost/testhost.h"
#include "xalt/xalt.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace xt {

using th::Bytes;

inline Bytes le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
inline Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline const Bytes kUnit = {0xFA, 0xCE, 0xCC, 0x01, 0x02, 0x03};

inline Bytes statusMsg(uint32_t word) {
    return cat({'D', ' ', 0x00, 0x00, 0x08}, le32(word));
}
inline Bytes timeMsg(uint32_t seconds, uint16_t ms) {
    return cat(cat({0x01, 0x18, 0x80, 0x01, 0x00}, le32(seconds)), {uint8_t(ms), uint8_t(ms >> 8)});
}
// 'H', any, block, 0x80 | first, n, then the values.
inline Bytes analogMsg(uint8_t block, uint8_t first, const std::vector<int16_t>& values) {
    Bytes msg = {'H', 0x00, block, uint8_t(0x80 | first), uint8_t(values.size() * 2)};
    for (int16_t v : values) {
        msg.push_back(uint8_t(v));
        msg.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return msg;
}

// A Tma a:b:c as the host gets it in a value record.
// The fields of a tree row record (status or analog) as the host reads them.
struct Row {
    uint16_t index;
    uint32_t time;
    uint32_t tma;
    int32_t value;
};
inline Row rowOf(const Bytes& r) {
    Row row = {};
    if (r.size() < 17) return row;
    row.index = uint16_t(r[2] | (r[3] << 8));
    row.time = r[4] | (r[5] << 8) | (r[6] << 16) | (uint32_t(r[7]) << 24);
    row.tma = (uint32_t(r[10]) << 24) | (uint32_t(r[12]) << 16) | r[14] | (r[15] << 8);
    row.value =
        r.size() >= 20 ? int32_t(r[16] | (r[17] << 8) | (r[18] << 16) | (uint32_t(r[19]) << 24)) : r[16];
    return row;
}

inline uint32_t tmaOf(const ValueRecord& v) {
    return (uint32_t(v.tmaA) << 24) | (uint32_t(v.tmaB) << 16) | v.tmaC;
}
using tc::tma;

class XaltTest : public ::testing::Test {
  protected:
    static constexpr uint32_t kD = 0x10;
    static constexpr int32_t kA = 2, kP = 3;

    th::Host& host = th::Host::get();
    th::Node node{"TMO_XALT"};
    std::unique_ptr<th::Port> port;

    void SetUp() override {
        host.reset();
        ASSERT_EQ(host.start(), 0);
        // No test here may set the real clock (Wine): time correction stays off unless a test turns it on.
        node.prop("xaltCorrTime", "-");
        port = std::make_unique<th::Port>(kD, kA, kP);
    }
    void TearDown() override { port.reset(); }

    void attach() {
        ASSERT_EQ(port->attach(node), 0);
        ASSERT_NE(device(), nullptr);
        host.clearRecords();
    }
    th::Node& analog(const char* block, const char* index, const char* tmaText) {
        return node.child("xaltAnalog")
            .prop("xaltAnalogBlk", block)
            .prop("xaltAnalogIdx", index)
            .prop("xaltAnalogTma", tmaText);
    }
    th::Node& status(const char* index, const char* tmaText) {
        return node.child("xaltStatus").prop("xaltStatusIdx", index).prop("xaltStatusTma", tmaText);
    }

    XaltDevice* device() {
        auto* base = static_cast<PortBase*>(port->target()->slot);
        return base ? xaltDeviceOf(ktPortDevice(base, ktXaltKind)) : nullptr;
    }

    // Consumed by the device: the port does not trace the packet as unrecognised.
    bool handled(const Bytes& packet) {
        host.clearRecords();
        port->recv(packet);
        for (const th::TraceRec& t : host.traces())
            if (t.text.rfind("???", 0) == 0) return false;
        return true;
    }
    std::vector<std::string> traceTexts() { return tc::traceTexts(host); }
    // Everything reported at a level, through the port messages and the sink alike.
    std::string reported(int level) { return tc::said(host, level); }
    std::vector<Bytes> rows(int32_t row) {
        port->clearSends();
        port->fill({int32_t(kD), kA, kP, 0, row});
        return port->userData();
    }
};

} // namespace xt
