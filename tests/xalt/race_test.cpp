// The receive path writes entries while the command thread and the stale check read them, without a lock
// (run under ThreadSanitizer to see that every shared field is accessed atomically).
#include "xalt_fixture.h"

#include <atomic>
#include <thread>

namespace xt {
namespace {

class XaltRace : public XaltTest {};

TEST_F(XaltRace, ReceivingWhileTheTreeAndTheStaleCheckRead) {
    for (int i = 0; i < 8; ++i) {
        std::string index = std::to_string(i), object = "1:1:" + std::to_string(i + 1);
        analog("2", index.c_str(), object.c_str());
        status(index.c_str(), object.c_str());
    }
    attach();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            port->fill({int32_t(kD), kA, kP, 0, 2});
            port->fill({int32_t(kD), kA, kP, 0, 65535});
            xaltCheckStale(device());
            port->clearSends();
        }
    });
    for (int n = 0; n < 300; ++n) {
        port->recv(analogMsg(2, 0, {int16_t(n), int16_t(-n), 3, 4, 5, 6, 7, 8}));
        port->recv(statusMsg(uint32_t(n) * 2654435761u));
    }
    done = true;
    reader.join();
    auto r = rows(2);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[1][16] | r[1][17] << 8, uint16_t(-299));
}

} // namespace
} // namespace xt
