// A port with one RQ-BUS device on the test host, its worker running, and builders of the device's frames.
#pragma once

#include "host/qvs.h"
#include "common/host_view.h"
#include "common/rqbus_frames.h"
#include "port/port.h"
#include "rqbus/rqb.h"
#ifndef _WIN32
#include "platform/posix/emu.h"
#endif
#include "testhost/testhost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

// Control states print by name in a failed expectation.
inline void PrintTo(RqbControlState state, std::ostream* os) {
    static const char* const names[] = {"Idle",        "Armed",   "SelectSent", "SelectConfirmed",
                                        "ExecuteSent", "Finished"};
    const unsigned n = static_cast<unsigned>(state);
    if (n < sizeof names / sizeof names[0])
        *os << names[n];
    else
        *os << "state " << n;
}

namespace rw {

using th::Bytes;

constexpr uint32_t kD = 0x21;
constexpr int32_t kA = 4, kP = 5;
constexpr uint32_t kStartTick = 100000;

using tc::eventually;
using tc::tma;

using tf::crc32;

// A frame as a bus device sends it: sender 5, its own counter, and a check word keyed by the password.
inline Bytes deviceFrame(uint8_t type, uint8_t cot, const Bytes& payload, const std::string& password,
                         uint8_t n = 0) {
    return tf::frame(5, n, type, cot, payload, password);
}

inline Bytes controlPayload(uint16_t number, uint8_t command) {
    return {uint8_t(number), uint8_t(number >> 8), command};
}

class WorkerTest : public ::testing::Test {
  protected:
    static constexpr const char* kPassword = "bus-key";

    th::Host& host = th::Host::get();
    th::Node node{"TMO_QRBUS"};
    std::unique_ptr<th::Port> port;
    RqbTelecontrol* dev = nullptr; // telecontrol's record: these are its tests
    RqbLink* link = nullptr;       // the receiver records, the link's state
    RqbData* data = nullptr;       // the marks renewed subscriptions leave
    uint8_t answerN = 0;

    void SetUp() override {
        host.reset();
        ASSERT_EQ(host.start(), 0);
#ifndef _WIN32
        emuSetTick(kStartTick);
#endif
        node.prop("qrbPassw", kPassword).prop("rqbTcorCorrTime", "-");
        port = std::make_unique<th::Port>(kD, kA, kP);
    }
    void TearDown() override {
        if (port) port->free();
        port.reset();
    }

    th::Node& controls() {
        if (!controls_) controls_ = &node.child("TMO_QRB_CTRLS");
        return *controls_;
    }
    void control(const char* number, const char* tmaText, bool additional = false) {
        th::Node& c = controls().child("TMO_QRB_CTRL").prop("qrbCtlNum", number);
        if (tmaText) c.prop("qrbCtlTma", tmaText);
        if (additional) c.prop("qrbCtlAddit", "+");
    }

    // Creates the device; start: resumes its worker (TMInit 9).
    void attach(bool start = true) {
        ASSERT_EQ(port->attach(node), 0);
        auto* base = static_cast<PortBase*>(port->target()->slot);
        ASSERT_NE(base, nullptr);
        RqbDevice* whole = rqbDeviceOf(ktPortDevice(base, ktRqbKind));
        ASSERT_NE(whole, nullptr);
        dev = &whole->control;
        link = &whole->link;
        data = &whole->data;
        host.clearRecords();
        if (start) {
            ASSERT_EQ(port->start(), 0);
        }
    }

#ifndef _WIN32
    // At least one complete worker pass after the call: two link checks, each forced by moving the tick.
    void sync() {
        for (int i = 0; i < 2; ++i) {
            const int before = port->linkQueries();
            emuAdvanceTick(2001);
            ASSERT_TRUE(eventually([&] { return port->linkQueries() > before; }));
        }
    }
#endif

    // One pass of the worker, made as the link's worker makes it.
    void pass() {
        link->upper->pass(link->upperContext);
    }

    // Where the host knows the device and its node of controls.
    static th::Path devicePath() {
        return {int32_t(kD), kA, kP, 1};
    }
    static th::Path controlsPath() {
        return {int32_t(kD), kA, kP, 1, 4};
    }

    RqbControl* find(uint16_t number) {
        for (RqbControl* c = dev->controls; c; c = c->next)
            if (c->number == number) return c;
        return nullptr;
    }
    // The telecontrol fields are read under controlLock, as the driver's threads do.
    RqbControlState stateOf(uint16_t number) {
        RqbControl* c = find(number);
        EXPECT_NE(c, nullptr);
        if (!c) return static_cast<RqbControlState>(0xFF);
        plLockEnter(&dev->controlLock);
        const RqbControlState state = c->state;
        plLockLeave(&dev->controlLock);
        return state;
    }
    uint32_t startTick() {
        return plAtomicAdd32(&dev->tcStartTick, 0);
    }

    bool command(uint16_t c, bool on, uint32_t ref, bool additional = false, uint16_t msgCode = 1024,
                 uint16_t a = 3, uint16_t b = 7) {
        return th::command(additional ? &link->addSub : &link->mainSub, msgCode, a, b, c, on ? 1 : 0, ref);
    }
    void answer(uint8_t cot, uint16_t number, uint8_t commandByte) {
        port->recv(deviceFrame(3, cot, controlPayload(number, commandByte), kPassword, answerN++));
    }

    // Field frames sent so far, and a wait for the next one.
    std::vector<Bytes> frames() {
        return port->frames();
    }
    bool waitFrames(size_t count) {
        return eventually([&] { return port->frames().size() >= count; });
    }
    bool waitResults(size_t count) {
        return eventually([&] { return port->results().size() >= count; });
    }

    std::vector<std::string> traceTexts(int direction) {
        std::vector<std::string> texts;
        for (const th::TraceRec& t : host.traces())
            if (t.direction == direction && t.addr == controlsPath() && t.frame.empty())
                texts.push_back(t.text);
        return texts;
    }

  private:
    th::Node* controls_ = nullptr;
};

// Type, COT and payload of a frame the driver sent (its check word stripped).
struct Sent {
    uint8_t type, cot;
    Bytes payload;
    bool operator==(const Sent&) const = default;
};
inline Sent sentOf(const Bytes& frame) {
    if (frame.size() < 13) return {0, 0, {}};
    return {frame[7], frame[8], Bytes(frame.begin() + 9, frame.end() - 4)};
}
inline void PrintTo(const Sent& s, std::ostream* os) {
    *os << "type " << int(s.type) << " cot " << int(s.cot) << " payload " << th::hexText(s.payload);
}

} // namespace rw
