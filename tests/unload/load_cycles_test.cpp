// Load, attach both kinds of device, free, unload, 200 times: the committed private memory of the
// process stays flat (the guard's overflow stack, 68 KB, was taken once per load and never given back).
#include "unload_host.h"

#include <cstdio>

namespace {

// Committed private memory of the process, region by region.
size_t committedPrivate() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

void cycle(th::Host& host, th::Node& korvenNode, th::Node& busNode) {
    HMODULE module = unload::loadDriver();
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(host.start(), 0);
    {
        th::Port port(0x10, 1, 1);
        ASSERT_EQ(port.attach(korvenNode), 0);
        ASSERT_EQ(port.attach(busNode), 0);
        ASSERT_EQ(port.start(), 0);
        ASSERT_EQ(port.free(), 0);
    }
    ASSERT_TRUE(FreeLibrary(module));
    // The workers gave their references back as they ended: the unload is real.
    ASSERT_FALSE(unload::mapped());
}

TEST(LoadCycles, CommittedMemoryStaysFlat) {
    th::Host& host = th::Host::get();
    host.reset();
    host.keepRecords(false);
    th::Node korvenNode("TMO_XALT");
    unload::korvenTree(korvenNode);
    th::Node busNode("TMO_QRBUS");
    unload::busTree(busNode);
    for (int i = 0; i < 5; ++i) // the host's own first-use allocations
        cycle(host, korvenNode, busNode);
    const size_t before = committedPrivate();
    constexpr int kCycles = 200;
    for (int i = 0; i < kCycles && !HasFatalFailure(); ++i)
        cycle(host, korvenNode, busNode);
    const size_t after = committedPrivate();
    const long long growth = static_cast<long long>(after) - static_cast<long long>(before);
    std::printf("load cycles: %d, committed private memory %zu -> %zu bytes (%+lld)\n", kCycles, before,
                after, growth);
    // 68 KB a cycle would be 13.6 MB; the heap's own rounding stays far below 1 MB.
    EXPECT_LT(growth, 1 << 20);
}

} // namespace
