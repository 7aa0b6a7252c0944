// The corrector inside the devices of both kinds: the trigger port lives as long as the device.
#include "platform/posix/emu.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

namespace {

TEST(TcorInDevice, TriggerPortOpenWhileTheDeviceLives) {
    // Each device kind reads the port number from a key of its own.
    struct Kind {
        const char* tag;
        const char* trigComKey;
    } const kinds[] = {{"TMO_XALT", "xaltTrigCom"}, {"TMO_QRBUS", "rqbTcorTrigCom"}};
    th::Host& host = th::Host::get();
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.tag);
        // Both rounds use port 7, so each starts from a reset host and expects a single raise in
        // the log.
        host.reset();
        ASSERT_EQ(host.start(), 0);
        th::Port port(10, 1, 2);
        th::Node node(kind.tag);
        node.prop(kind.trigComKey, "7");
        ASSERT_EQ(port.attach(node), 0);
        EXPECT_EQ(emuComPortOpen(7), 1);
        // One raise from opening the port; no time packet has arrived, so there is no pulse yet.
        EXPECT_STREQ(emuRtsLog(7), "+");
        ASSERT_EQ(port.free(), 0);
        EXPECT_EQ(emuComPortOpen(7), 0);
    }
}

TEST(TcorInDevice, NoTriggerPortWithoutAdministrator) {
    th::Host& host = th::Host::get();
    host.reset();
    ASSERT_EQ(host.start(), 0);
    // Rights have to go before the attach, because the settings are read when the device is
    // created.
    emuSetAdministrator(0);
    th::Port port(10, 1, 2);
    th::Node node("TMO_XALT");
    node.prop("xaltTrigCom", "7");
    // Missing rights cost the trigger port only; the attach itself still succeeds.
    ASSERT_EQ(port.attach(node), 0);
    EXPECT_EQ(emuComPortOpen(7), 0);
    port.free();
}

} // namespace
