// A port with an RQ-BUS device behind the test host; frames as a bus station builds them (rqbus_frames.h).
#pragma once

#include "common/rqbus_frames.h"
#include "port/port.h"
#include "rqbus/rqb.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace rqbt {

using th::Bytes;
using th::Path;

using tf::cat;
using tf::crc32;
using tf::frame;
using tf::le16;
using tf::le32;
using tf::putLe32;
constexpr uint32_t kMask = tf::kCheckMask;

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
        return base ? rqbDeviceOf(ktPortDevice(base, ktRqbKind)) : nullptr;
    }
    // The layers' records of the device, for the tests of one layer.
    RqbLink* link() { return device() ? &device()->link : nullptr; }
    RqbData* data() { return device() ? &device()->data : nullptr; }
    RqbTelecontrol* control() { return device() ? &device()->control : nullptr; }
    RqbLink* attachLink() { return attach() ? link() : nullptr; }
    RqbData* attachData() { return attach() ? data() : nullptr; }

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
    // The row records of one of the device's tree nodes, as the host receives them.
    std::vector<Bytes> rowsAt(const Path& path) {
        port->clearSends();
        EXPECT_EQ(port->fill(path), 0);
        return port->userData();
    }
    // The texts of the bus devices' rows, in the order of the device's table.
    std::vector<std::string> busDeviceRows() {
        std::vector<std::string> texts;
        for (const Bytes& r : rowsAt(childPath(10)))
            texts.emplace_back(r.begin() + 2, r.end() - (r.size() > 2 ? 1 : 0));
        return texts;
    }
    // How a bus device's row names the sender: its identifier's bytes in frame order.
    static std::string senderText(uint32_t id) {
        char text[16];
        snprintf(text, sizeof text, "*FACE%02X%02X%02X%02X", id & 0xFF, id >> 8 & 0xFF, id >> 16 & 0xFF,
                 id >> 24);
        return text;
    }
    // The numbers of the entries a status or analog node lists.
    std::vector<uint16_t> listedAt(const Path& path) {
        std::vector<uint16_t> numbers;
        for (const Bytes& r : rowsAt(path))
            numbers.push_back(le16(r, 2));
        return numbers;
    }
    std::vector<std::string> messagesAt(const Path& path) {
        std::vector<std::string> out;
        for (auto& m : host.portMessages())
            if (m.addr == path) out.push_back(m.text);
        return out;
    }
};

} // namespace rqbt
