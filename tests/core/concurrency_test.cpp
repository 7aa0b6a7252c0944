// Messages and traces from several threads while the host hands over tables with and without the
// port-message entry: every message arrives exactly once, never through a missing entry.
#include "core_fixture.h"
#include "host/diag/diag.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace core {
namespace {

// One thread keeps switching between two host tables with TMInit 1 while four others report errors
// and traces. A message lands among the port messages or in the error sink, so the test adds up
// both places at the end.
class Concurrency : public HostTest {};

TEST_F(Concurrency, TablesChangeWhileThreadsReport) {
    th::Port port(10, 1, 2);
    th::Node node("TMO_NONE");
    ASSERT_EQ(port.attach(node), 0);
    PortBase* base = baseOf(port);

    alignas(8) uint8_t withoutMessages[512] = {};
    // The copy keeps the entries before offset 116 and nulls only the one at 108, so traces work
    // under both tables.
    std::memcpy(withoutMessages, host.table(), hostDftEntryPos(116));
    std::memset(withoutMessages + hostDftEntryPos(108), 0, sizeof(void*));
    host.clearRecords();

    constexpr int kThreads = 4;
    constexpr int kEach = 300;
    std::atomic<bool> stop{false};
    std::thread switcher([&] {
        for (int i = 0; !stop.load(); ++i)
            init(1, nullptr, reinterpret_cast<intptr_t>(i % 2 ? host.table() : withoutMessages));
    });
    std::vector<std::thread> reporters;
    for (int t = 0; t < kThreads; ++t) {
        reporters.emplace_back([&, t] {
            const DevAddr a = devAddr({10, 1, 2, 1, t});
            for (int i = 0; i < kEach; ++i) {
                ktErrorf(&a, "m %d %d\n", t, i);
                ktTrace(base, &a, 0, nullptr, 0, "t");
            }
        });
    }
    for (auto& r : reporters)
        r.join();
    // The switcher stops only after all reporters have finished, so tables change throughout their
    // run.
    stop = true;
    switcher.join();
    // The last switch may have left the local array in force, so the host's own table is installed
    // before that array goes away.
    ASSERT_EQ(host.start(), 0);

    const std::string sinkText = host.errors();
    size_t inSinks = 0;
    for (size_t at = sinkText.find("DERN RQ-BUS: m "); at != std::string::npos;
         at = sinkText.find("DERN RQ-BUS: m ", at + 1))
        ++inSinks;
    // The expected total is 4 * 300 = 1200.
    EXPECT_EQ(host.portMessages().size() + inSinks, (size_t)kThreads * kEach);
    EXPECT_EQ(host.traces().size(), (size_t)kThreads * kEach);
}

} // namespace
} // namespace core
