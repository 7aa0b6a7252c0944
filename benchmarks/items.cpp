// For instruction counts under callgrind: sets one case up, then sends `frames` packets through TMRecv
// (or, with "floor", walks them with the plain loop). Two runs with different frame counts give the cost
// per item as their difference, with set-up and start-up cancelled out.
#include "alloc_count.h"
#include "cases.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    bench::FrameCase c{};
    if (argc < 3 || !bench::parseCase(argv[1], &c)) {
        std::fprintf(stderr, "usage: %s <case> <frames> [floor]\ncases:\n", argv[0]);
        for (const bench::FrameCase& k : bench::frameCases())
            std::fprintf(stderr, "  %s\n", k.name().c_str());
        return 2;
    }
    const unsigned long frames = std::strtoul(argv[2], nullptr, 10);
    const bool floor = argc > 3 && std::strcmp(argv[3], "floor") == 0;
    // BENCH_HASH=1: a digest of the output, to compare two builds of the driver.
    const bool hash = std::getenv("BENCH_HASH") != nullptr;
    bench::setHashing(hash);
    bench::FrameBench fb(c);
    bench::clearCounts();
    const uint64_t heapBefore = bench::threadAllocations();
    uint64_t sum = 0;
    for (unsigned long i = 0; i < frames; ++i) {
        if (floor)
            sum += fb.floor((uint32_t)i);
        else
            fb.recv((uint32_t)i);
    }
    const uint64_t heap = bench::threadAllocations() - heapBefore;
    const bench::Counts& n = bench::counts();
    std::printf(
        "%s frames=%lu items=%u allocations=%llu published=%llu traces=%llu trace-bytes=%llu sum=%llu",
        c.name().c_str(), frames, c.items, (unsigned long long)heap, (unsigned long long)n.values.load(),
        (unsigned long long)n.traces.load(), (unsigned long long)n.traceBytes.load(),
        (unsigned long long)sum);
    if (hash) std::printf(" output=%016llx", (unsigned long long)n.hash);
    std::printf("\n");
    return heap ? 1 : 0;
}
