// A soak: a million frames of every kind through TMRecv on a port with both devices, against host
// routines that only count. The driver allocates nothing per frame, so its allocations and the process's
// resident size stay where the first frames left them. RQB_SOAK_FRAMES sets another count; the
// ThreadSanitizer build runs 200000 by default (this loop is single-threaded there, and five times
// slower: a million would take about a minute).
#include "robust_fixture.h"

#include "platform/posix/emu.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace robust {
namespace {

std::atomic<long> traces{0}, puts{0}, messages{0}, sends{0};

int HOST_DFT_CC countTrace(const int32_t*, int, const char*, const char*, const uint8_t*, uint32_t) {
    traces.fetch_add(1, std::memory_order_relaxed);
    return 0;
}
int HOST_DFT_CC countPut(const ValueRecord*, const ValueTime*, uint16_t, RqbSubscriber*) {
    puts.fetch_add(1, std::memory_order_relaxed);
    return 0;
}
int HOST_DFT_CC countMessage(const int32_t*, int, const char*) {
    messages.fetch_add(1, std::memory_order_relaxed);
    return 0;
}
int32_t HOST_SEND_CC countSend(uint32_t, uint32_t, uint32_t, uint8_t, const void*, uint32_t, uint32_t) {
    sends.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// kB of a /proc/self/status line ("VmRSS", "VmHWM").
long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

#if defined(__SANITIZE_THREAD__)
constexpr long kDefaultFrames = 200000;
#else
constexpr long kDefaultFrames = 1000000;
#endif

long frameCount() {
    const char* text = std::getenv("RQB_SOAK_FRAMES");
    const long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? n : kDefaultFrames;
}

// The mix: statuses (some time-stamped), analogs, time, control answers, silence, a bad check word,
// senders enough to fill the bus-device table, KORVEN-IP-T statuses, analogs and time, unknown packets.
std::vector<Bytes> mix() {
    const Bytes stamp = {0x10, 0x27, 0x2D, 0x0C, 0x0F, 0x03, 0x18};
    std::vector<Bytes> frames;
    for (uint32_t k = 0; k < 600; ++k) {
        const uint16_t o = uint16_t(1 + (k * 37) % 2000);
        const uint8_t n = uint8_t(k);
        switch (k % 10) {
        case 0:
            frames.push_back(rqbFrame(5, n, 2, 3,
                                      cat({statusItem(o, 0x01), statusItem(uint16_t(o + 1), 0x09), stamp,
                                           statusItem(uint16_t(o + 2), 0x07)})));
            break;
        case 1:
            frames.push_back(rqbFrame(
                5, n, 1, 3,
                cat({analogItem(o, 0x00, float(k)), analogItem(uint16_t(o + 1), 0x08, 2.5f), stamp})));
            break;
        case 2: {
            Bytes time;
            putLe32(time, 1735689600u + k);
            putLe16(time, uint16_t(k));
            frames.push_back(rqbFrame(6, n, 4, 3, time));
            break;
        }
        case 3:
            frames.push_back(rqbFrame(5, n, 3, k & 1 ? 7 : 47, {12, 0, uint8_t(0x80 | (k & 1))}));
            break;
        case 4:
            frames.push_back(rqbFrame(100 + k, n, 5, 0, {})); // a new sender every time, 60 in all
            break;
        case 5: {
            Bytes f = rqbFrame(5, n, 2, 3, statusItem(o, 0x01));
            f.back() ^= 0xFF;
            frames.push_back(f);
            break;
        }
        case 6:
            frames.push_back(xaltStatuses(k * 2654435761u));
            break;
        case 7:
            frames.push_back(xaltAnalogs(7, uint8_t(k % 60), {int16_t(k), int16_t(-int(k)), 3}));
            break;
        case 8:
            frames.push_back(xaltTime(1735689600u + k, uint16_t(k % 1000)));
            break;
        default:
            frames.push_back({0x10, 0x20, 0x30, uint8_t(k)});
            break;
        }
    }
    return frames;
}

class SoakTest : public PortTest {};

TEST_F(SoakTest, AMillionFramesInConstantMemory) {
    host.setEntry(HOST_DFT_TRACE, reinterpret_cast<void*>(&countTrace));
    host.setEntry(HOST_DFT_PUT_VALUE, reinterpret_cast<void*>(&countPut));
    host.setEntry(HOST_DFT_PORT_MESSAGE, reinterpret_cast<void*>(&countMessage));
    port->target()->Send = &countSend; // the test host's routine would record every call
    std::vector<uint16_t> objects;
    for (uint16_t o = 1; o <= 2000; o += 3)
        objects.push_back(o);
    host.configureObjects(HOST_CLASS_STATUS, kBaseA, kBaseB, objects);
    host.configureObjects(HOST_CLASS_ANALOG, kBaseA, kBaseB, objects);
    attachBoth();
    rqbMarkConfigured(rqbData(), HOST_CLASS_STATUS);
    rqbMarkConfigured(rqbData(), HOST_CLASS_ANALOG);
    const std::vector<Bytes> frames = mix();
    const long total = frameCount();

    // One pass over the mix makes every page and bus-device slot the rest will use.
    for (const Bytes& f : frames)
        port->recv(f.data(), uint32_t(f.size()));
    const long allocations = emuLiveAllocations();
    const long rssBefore = statusKb("VmRSS"), hwmBefore = statusKb("VmHWM");
    const auto begin = std::chrono::steady_clock::now();
    long sent = 0;
    while (sent < total)
        for (size_t i = 0; i < frames.size() && sent < total; ++i, ++sent)
            port->recv(frames[i].data(), uint32_t(frames[i].size()));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const long rssAfter = statusKb("VmRSS"), hwmAfter = statusKb("VmHWM");

    std::printf(
        "soak: %ld frames in %.1f s (%.0f frames/s); %ld traces, %ld values, %ld messages, %ld sends\n"
        "soak: resident before %ld kB (peak %ld kB), after %ld kB (peak %ld kB)\n",
        sent, seconds, sent / seconds, traces.load(), puts.load(), messages.load(), sends.load(), rssBefore,
        hwmBefore, rssAfter, hwmAfter);
    EXPECT_EQ(emuLiveAllocations(), allocations);
    EXPECT_EQ(sends.load(), sent + long(frames.size())); // one data-less call after every packet
    EXPECT_GT(puts.load(), sent / 2);
    // Constant footprint: no growth beyond what allocator and sanitizer bookkeeping may wobble.
    EXPECT_LE(hwmAfter - hwmBefore, 4096)
        << "the peak resident size grew by " << hwmAfter - hwmBefore << " kB";
    EXPECT_LE(rssAfter - rssBefore, 4096);
    EXPECT_EQ(port->free(), 0);
}

} // namespace
} // namespace robust
