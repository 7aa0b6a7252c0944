// Before any host function table is accepted: commands are answered, nothing is published or traced,
// and messages go to the host's sinks.
#include "host/diag/diag.h"
#include "port/port.h"
#include "host/records/records.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

namespace {

TEST(NoTable, NothingIsPublishedOrTraced) {
    th::Host& host = th::Host::get();
    host.reset();
    th::Port port(10, 1, 2);
    th::Node node("TMO_NONE");
    ASSERT_EQ(port.attach(node), 0);
    EXPECT_EQ(port.recv(th::Bytes{1, 2, 3}), 0);
    EXPECT_EQ(port.notifies(), 1);

    PortBase* base = static_cast<PortBase*>(port.target()->slot);
    ktTrace(base, nullptr, 1, nullptr, 0, "text");
    EXPECT_EQ(ktPutStatus(nullptr, 0x01020003, 1, 1, 0, 0, 0, 0, 0), 0);
    ktErrorf(&base->addr, "to the sink\n");
    EXPECT_TRUE(host.traces().empty());
    EXPECT_TRUE(host.values().empty());
    EXPECT_TRUE(host.portMessages().empty());
    EXPECT_EQ(host.errors(), "RQ-BUS: ktAllocDev(TMO_NONE): unknown tag!\nRQ-BUS: to the sink\n");

    // A rejected table changes nothing.
    host.setSignature(0);
    EXPECT_EQ(host.start(), 21000);
    host.clearRecords();
    EXPECT_EQ(port.recv(th::Bytes{1, 2, 3}), 0);
    EXPECT_TRUE(host.traces().empty());
}

} // namespace
