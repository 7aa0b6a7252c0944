// The bench host's own readers of what users hand it: station files, hex capture lines, pcap and pcapng
// captures (through libpcap and the link-layer parser), and a recording's section comment.
// Input: byte 0 picks the reader (mod 4), the rest is its input; for the link-layer parser byte 1
// picks the link type.
#include "tools/tmhost/capture_input.h"
#include "tools/tmhost/station.h"

#include <cstdio>
#include <string>

namespace {

const int kLinks[] = {0, 1, 12, 101, 108, 113, 228, 229, 276, 147};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t which = data[0] % 4;
    ++data;
    --size;
    switch (which) {
    case 0: {
        tmhost::Station station;
        std::string error;
        tmhost::parseStation(std::string(reinterpret_cast<const char*>(data), size), "fuzz.xml", &station,
                             &error);
        break;
    }
    case 1: {
        // Hex text or a capture, told apart by its first bytes as decode does.
        std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (!in) break;
        tmhost::CaptureOptions options;
        tmhost::CaptureSummary summary;
        std::string error;
        size_t bytes = 0;
        tmhost::readCaptureStream(
            in, "fuzz", options,
            [&](const tmhost::CaptureItem& item) { bytes += item.datagram.payload.size(); }, &summary,
            &error);
        std::fclose(in);
        break;
    }
    case 2: {
        if (size < 1) break;
        tmhost::Datagram datagram;
        tmhost::udpFromFrame(kLinks[data[0] % (sizeof kLinks / sizeof kLinks[0])], data + 1, size - 1,
                             &datagram);
        break;
    }
    default:
        tmhost::recordingHostPorts(std::string(reinterpret_cast<const char*>(data), size));
        break;
    }
    return 0;
}
