// A time corrector on its own: a port of the test host with a PortBase and no devices, a device address
// of its own, and the emulated machine's tick and clock frozen where each test puts them.
#pragma once

#include "common/host_view.h"
#include "host/qvs.h"
#include "platform/posix/emu.h"
#include "testhost/testhost.h"
#include "timesync/tcor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tcortest {

// 14.11.2023 22:13:20 GMT.
constexpr uint32_t kDeviceSeconds = 1700000000u;
constexpr int64_t kDeviceMs = int64_t(kDeviceSeconds) * 1000;
constexpr uint32_t kCreationTick = 5000000u;
constexpr uint64_t kFreq = 10000000u;

class TcorTest : public ::testing::Test {
  protected:
    th::Host& host = th::Host::get();
    std::unique_ptr<th::Port> port;
    PortBase* base = nullptr;
    DevAddr addr = {};
    Tcor tcor = {};
    std::unique_ptr<th::Node> node;

    void SetUp() override {
        host.reset();
        ASSERT_EQ(host.start(), 0);
        port = std::make_unique<th::Port>(10, 1, 2);
        th::Node unknown("TMO_NONE");
        port->attach(unknown);
        base = static_cast<PortBase*>(port->target()->slot);
        ASSERT_NE(base, nullptr);
        for (int32_t& w : addr.w)
            w = -1;
        addr.w[0] = 10;
        addr.w[1] = 1;
        addr.w[2] = 2;
        addr.w[3] = 0; // a KORVEN-IP-T unit's node
        emuSetTick(kCreationTick);
        emuSetClockMs(kDeviceMs + 500);
        tscRefSet(1, kFreq, 1000);
        node = std::make_unique<th::Node>("TMO_XALT");
        host.clearRecords();
        port->clearSends();
    }

    void TearDown() override {
        tcorRelease(&tcor);
        port.reset();
    }

    // tcorInit and tcorSetup with the KORVEN-IP-T keys and the node as configured so far.
    void create(const TcorKeys* keys = &tcorXaltKeys) {
        tcor = Tcor{};
        tcorInit(&tcor, base, &addr, kCreationTick);
        tcorSetup(&tcor, node->raw(), keys);
    }

    std::vector<std::string> traceTexts() { return tc::traceTexts(host); }

    // Text of everything said at a level (0 error, 1 information, 2 debug), port messages and sinks.
    std::string said(int level) { return tc::said(host, level); }

    // The text rows appended to the port's user data.
    std::vector<std::string> rows() {
        std::vector<std::string> texts;
        for (const th::Bytes& r : port->userData()) {
            if (r.size() < 3 || r[0] != 0) {
                texts.push_back("<non-text record>");
                continue;
            }
            texts.emplace_back(reinterpret_cast<const char*>(r.data() + 2), r.size() - 3);
        }
        return texts;
    }

    // The corrector's diagnostic rows, as the device node's tree data shows them.
    std::vector<std::string> report() {
        port->clearSends();
        tcorReport(&tcor);
        return rows();
    }
    // What the report says of the time's validity: "1", "0" or "?".
    std::string validity() {
        const std::string head = "*GPS: Time validity";
        for (const std::string& r : report())
            if (r.rfind(head, 0) == 0 && r.size() > 3) return r.substr(r.rfind("= ") + 2);
        return "<no validity row>";
    }

    volatile int64_t* block() { return static_cast<volatile int64_t*>(tscMmf()); }
};

} // namespace tcortest
