// For instruction counts under callgrind: sets one case up, then sends `frames` packets through TMRecv
// (or, with "floor", walks them with the plain loop). Two runs with different frame counts give the cost
// per item as their difference, with set-up and start-up cancelled out. "items" prints how many items
// the frames carry, "mix" the make-up of the case's frames, and "time" times the frames (outside
// callgrind): the fastest of five runs, in ns per item.
#include "alloc_count.h"
#include "cases.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/qvs.h"
#include "platform/posix/emu.h"

namespace {
// "random <seed> <frames>": frames of random items (qualities, stamps good and bad, values, object numbers
// over several pages, cut-off items) on a device with part of its objects configured; prints the digest
// of all output, so that two builds of the driver can be compared on more than the table's cases.
int randomFrames(unsigned seed, unsigned long frames) {
    bench::setHashing(true);
    emuSetClockMs(1766000000000); // receive times are stored: the same for both builds
    bench::startHost();
    bench::Tree tree("TMO_QRBUS");
    tree.prop("qrbBaseTma", "3:7").prop("qrbPassw", bench::kPassword).prop("rqbTcorCorrTime", "-");
    bench::Port port(bench::kD, bench::kA, bench::kP);
    port.attach(tree.root());
    bench::configureRange(bench::kTmaA, bench::kTmaB, 1, 700);
    bench::TableBench::resubscribeOf(port);
    bench::configureNone();
    bench::clearCounts();
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (unsigned long f = 0; f < frames; ++f) {
        const uint8_t type = next() % 4 == 0 ? 1 : 2;
        bench::Bytes payload;
        const unsigned items = next() % 40;
        for (unsigned i = 0; i < items; ++i) {
            const uint16_t number = (uint16_t)(next() % 8 == 0 ? next() : 1 + next() % 1000);
            payload.push_back((uint8_t)number);
            payload.push_back((uint8_t)(number >> 8));
            const uint8_t q = (uint8_t)next();
            payload.push_back(q);
            if (type == 1) {
                const uint32_t r = next();
                float v = next() % 2 ? (float)(int32_t)r / 1000.0f : 0.0f;
                uint32_t bits;
                std::memcpy(&bits, &v, 4);
                if (next() % 4 == 0) bits = next();
                for (int k = 0; k < 4; ++k)
                    payload.push_back((uint8_t)(bits >> (8 * k)));
            }
            if (q & 0x08) {
                bench::Bytes st = bench::cp56(1700000000u + next() % 300000000u, (uint16_t)(next() % 1000));
                if (next() % 5 == 0) st[next() % 7] = (uint8_t)next();
                payload.insert(payload.end(), st.begin(), st.end());
            }
        }
        if (next() % 6 == 0 && !payload.empty()) payload.resize(next() % payload.size());
        qvsIF_LANG = next() % 5 == 0 ? 0 : 1;
        port.recv(bench::rqbFrame((uint8_t)f, type, 3, payload));
    }
    qvsIF_LANG = 1;
    int32_t request[16];
    for (int32_t row : {1, 2}) {
        for (int32_t& w : request)
            w = -1;
        request[0] = (int32_t)bench::kD;
        request[1] = bench::kA;
        request[2] = bench::kP;
        request[3] = 1;
        request[4] = row;
        port.fill(request);
    }
    const bench::Counts& n = bench::counts();
    std::printf("random seed=%u frames=%lu published=%llu traces=%llu rows=%llu output=%016llx\n", seed,
                frames, (unsigned long long)n.values.load(), (unsigned long long)n.traces.load(),
                (unsigned long long)n.userData.load(), (unsigned long long)n.hash);
    return 0;
}
// The frames through TMRecv, five times after one warm-up pass; the fastest run per item.
int timeFrames(const bench::FrameCase& c, unsigned long frames) {
    bench::FrameBench fb(c);
    for (unsigned long i = 0; i < frames; ++i)
        fb.recv((uint32_t)i);
    double best = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (unsigned long i = 0; i < frames; ++i)
            fb.recv((uint32_t)i);
        const double ns = (double)std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
        if (run == 0 || ns < best) best = ns;
    }
    std::printf("%.2f\n", best / (double)bench::itemsIn(c, frames));
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "random") == 0)
        return randomFrames((unsigned)std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10));
    bench::FrameCase c{};
    if (argc < 3 || !bench::parseCase(argv[1], &c)) {
        std::fprintf(stderr, "usage: %s <case> <frames> [floor]\ncases:\n", argv[0]);
        for (const bench::FrameCase& k : bench::frameCases())
            std::fprintf(stderr, "  %s\n", k.name().c_str());
        return 2;
    }
    const unsigned long frames = std::strtoul(argv[2], nullptr, 10);
    const char* mode = argc > 3 ? argv[3] : "";
    if (std::strcmp(mode, "items") == 0) {
        std::printf("%llu\n", (unsigned long long)bench::itemsIn(c, frames));
        return 0;
    }
    if (std::strcmp(mode, "mix") == 0) {
        std::printf("%s\n", c.kind == bench::Kind::RqbMix ? bench::streamMix(c).c_str() : c.name().c_str());
        return 0;
    }
    const bool floor = std::strcmp(mode, "floor") == 0;
    // BENCH_HASH=1: a digest of the output, to compare two builds of the driver. The output is the same on
    // either host library, so a digest may be taken on the other; figures may not.
    const bool hash = std::getenv("BENCH_HASH") != nullptr;
    if (!floor && !hash && !bench::onItsHostLibrary(c)) {
        std::fprintf(stderr, "%s: %s runs on the %s reference host library (benchmarks/plain-host)\n",
                     argv[0], c.name().c_str(), c.plainHost ? "plain" : "fast");
        return 2;
    }
    if (std::strcmp(mode, "time") == 0) return timeFrames(c, frames);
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
