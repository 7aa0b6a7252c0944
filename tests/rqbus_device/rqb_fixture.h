// A port with an RQ-BUS device behind the test host; frames as a bus station builds them (rqbus_frames.h).
#pragma once

#include "common/rqbus_frames.h"
#include "rqbus/rqb.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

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
