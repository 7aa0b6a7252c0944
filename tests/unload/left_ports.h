// The ports a host leaves attached when it unloads the driver library: a KORVEN-IP-T device (worker: a
// pass every 30 s) and a started RQ-BUS device (every 20 ms) with one control, and the trees of both.
#pragma once

#include "port/port.h"
#include "rqbus/rqb.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

namespace unload {

inline void korvenTree(th::Node& node) {
    node.child("xaltAnalog")
        .prop("xaltAnalogBlk", "0")
        .prop("xaltAnalogIdx", "0")
        .prop("xaltAnalogTma", "1:2:9");
}
inline void busTree(th::Node& node) {
    node.prop("qrbBaseTma", "3:7").prop("qrbPassw", "key");
    node.child("TMO_QRB_CTRLS").child("TMO_QRB_CTRL").prop("qrbCtlNum", "12").prop("qrbCtlTma", "3:7:100");
}

struct LeftPorts {
    th::Node korvenNode{"TMO_XALT"};
    th::Node busNode{"TMO_QRBUS"};
    th::Port* korven = nullptr;
    th::Port* bus = nullptr;
    RqbSubscriber* mainSub = nullptr; // the bus device's receiver of operator commands
};

// Attached on the driver the test host holds now. The port records are never deleted: their destructors
// would free the ports through a library the host has let go.
inline void attachAndLeave(LeftPorts& left) {
    korvenTree(left.korvenNode);
    busTree(left.busNode);
    left.korven = new th::Port(0x10, 1, 1);
    left.bus = new th::Port(0x10, 1, 2);
    ASSERT_EQ(left.korven->attach(left.korvenNode), 0);
    ASSERT_EQ(left.bus->attach(left.busNode), 0);
    ASSERT_EQ(left.bus->start(), 0);
    auto* busBase = static_cast<PortBase*>(left.bus->target()->slot);
    ASSERT_NE(busBase, nullptr);
    left.mainSub = &rqbDeviceOf(ktPortDevice(busBase, ktRqbKind))->link.mainSub;
}

} // namespace unload
