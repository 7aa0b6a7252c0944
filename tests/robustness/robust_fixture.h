// A port with both devices on the test host, the frames and messages their field stations send, and the
// helpers the robustness tests share.
#pragma once

#include "common/faulting.h"
#include "common/host_view.h"
#include "common/rqbus_frames.h"
#include "port/port.h"
#include "host/qvs.h"
#include "rqbus/rqb.h"
#include "testhost/testhost.h"
#include "xalt/xalt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace robust {

using th::Bytes;

constexpr uint32_t kD = 0x2A;
constexpr int32_t kA = 3, kP = 4;
constexpr const char* kPassword = "soak-key";
constexpr uint16_t kBaseA = 3, kBaseB = 7; // qrbBaseTma

using tf::cat;
using tf::putLe16;
using tf::putLe32;
inline void putFloat(Bytes& b, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putLe32(b, bits);
}

// An RQ-BUS frame as a station keyed with kPassword sends it.
inline Bytes rqbFrame(uint32_t sender, uint8_t n, uint8_t type, uint8_t cot, const Bytes& payload) {
    return tf::frame(sender, n, type, cot, payload, kPassword);
}

inline Bytes statusItem(uint16_t number, uint8_t q) {
    Bytes b;
    putLe16(b, number);
    b.push_back(q);
    return b;
}
inline Bytes analogItem(uint16_t number, uint8_t q, float value) {
    Bytes b;
    putLe16(b, number);
    b.push_back(q);
    putFloat(b, value);
    return b;
}

// KORVEN-IP-T messages, bare (no unit-address header).
inline Bytes xaltStatuses(uint32_t word) {
    Bytes b{0x44, 0x20, 0x00, 0x00, 0x08};
    putLe32(b, word);
    return b;
}
inline Bytes xaltAnalogs(uint8_t block, uint8_t first, const std::vector<int16_t>& values) {
    Bytes b{'H', 0, block, uint8_t(0x80 | first), uint8_t(values.size() * 2)};
    for (int16_t v : values)
        putLe16(b, uint16_t(v));
    return b;
}
inline Bytes xaltTime(uint32_t seconds, uint16_t ms) {
    Bytes b{0x01, 0x18, 0x80, 0x01, 0x00};
    putLe32(b, seconds);
    putLe16(b, ms);
    return b;
}

using tc::eventually;

// Configuration of the two devices: KORVEN-IP-T analogs in blocks 0 and 7 and statuses 0..3 (objects
// 1:2:x and 1:3:x); RQ-BUS under 3:7 with controls 12 (3:7:100), 13 additional (3:7:101) and 14 (3:7:102).
inline void xaltTree(th::Node& node) {
    node.prop("xaltCorrTime", "-");
    for (int i = 0; i < 4; ++i) {
        const std::string idx = std::to_string(i);
        node.child("xaltAnalog")
            .prop("xaltAnalogBlk", "7")
            .prop("xaltAnalogIdx", idx)
            .prop("xaltAnalogTma", "1:2:" + std::to_string(i + 1));
        node.child("xaltStatus")
            .prop("xaltStatusIdx", idx)
            .prop("xaltStatusTma", "1:3:" + std::to_string(i + 1));
    }
    node.child("xaltAnalog")
        .prop("xaltAnalogBlk", "0")
        .prop("xaltAnalogIdx", "0")
        .prop("xaltAnalogTma", "1:2:9");
}
inline void rqbTree(th::Node& node) {
    node.prop("qrbBaseTma", "3:7").prop("qrbPassw", kPassword).prop("rqbTcorCorrTime", "-");
    th::Node& controls = node.child("TMO_QRB_CTRLS");
    controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "12").prop("qrbCtlTma", "3:7:100");
    controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "13").prop("qrbCtlTma", "101").prop("qrbCtlAddit", "+");
    controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "14").prop("qrbCtlTma", "3:7:102");
}

class PortTest : public ::testing::Test {
  protected:
    th::Host& host = th::Host::get();
    th::Node xaltNode{"TMO_XALT"};
    th::Node rqbNode{"TMO_QRBUS"};
    std::unique_ptr<th::Port> port;

    void SetUp() override {
        host.reset();
        ASSERT_EQ(host.start(), 0);
        xaltTree(xaltNode);
        rqbTree(rqbNode);
        port = std::make_unique<th::Port>(kD, kA, kP);
    }
    void TearDown() override {
        if (port) port->free();
        port.reset();
    }

    // Read as the driver writes it: a free clears it before the workers stop.
    PortBase* base() {
        return static_cast<PortBase*>(__atomic_load_n(&port->target()->slot, __ATOMIC_ACQUIRE));
    }
    RqbDevice* rqb() { return base() ? rqbDeviceOf(ktPortDevice(base(), ktRqbKind)) : nullptr; }
    // Its layers' records.
    RqbLink* rqbLink() { return rqb() ? &rqb()->link : nullptr; }
    RqbData* rqbData() { return rqb() ? &rqb()->data : nullptr; }
    RqbTelecontrol* rqbControl() { return rqb() ? &rqb()->control : nullptr; }
    XaltDevice* xalt() { return base() ? xaltDeviceOf(ktPortDevice(base(), ktXaltKind)) : nullptr; }
    // Which devices the port holds, by the lines the host's tree shows for them.
    bool hasKorven() { return port->describeText().find("42,3,4,0;3,KORVEN-T\r\n") != std::string::npos; }
    bool hasBus() { return port->describeText().find("42,3,4,1;3,DERN RQ-BUS\r\n") != std::string::npos; }
    // The numbers of the RQ-BUS device's controls, from its controls' rows.
    std::vector<uint16_t> controlNumbers() {
        port->clearSends();
        EXPECT_EQ(port->fill(rqbPath({4})), 0);
        std::vector<uint16_t> numbers;
        for (const th::Bytes& r : port->userData())
            if (r.size() >= 4) numbers.push_back(uint16_t(r[2] | r[3] << 8));
        return numbers;
    }
    void attachBoth() {
        ASSERT_EQ(port->attach(xaltNode), 0);
        ASSERT_EQ(port->attach(rqbNode), 0);
        ASSERT_NE(xalt(), nullptr);
        ASSERT_NE(rqb(), nullptr);
    }
    th::Path rqbPath(std::initializer_list<int32_t> more) {
        th::Path p{int32_t(kD), kA, kP, 1};
        p.insert(p.end(), more);
        return p;
    }
};

} // namespace robust
