#include "decode.h"

#include "capture_input.h"
#include "output.h"
#include "runner.h"
#include "timeview.h"

#include <csignal>
#include <cstdio>

#ifndef _WIN32
#include "platform/posix/emu.h"
#endif

namespace tmhost {

namespace {

std::atomic<bool> decodeStop{false};

// Ctrl-C stops the reading, also while it waits on standard input: the handler does not restart the
// interrupted read.
void catchInterrupt() {
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = [](int) { decodeStop = true; };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#else
    std::signal(SIGINT, [](int) { decodeStop = true; });
#endif
}

std::string ipText(uint32_t ip, uint16_t port) {
    return std::to_string(ip >> 24) + "." + std::to_string(ip >> 16 & 0xFF) + "." +
           std::to_string(ip >> 8 & 0xFF) + "." + std::to_string(ip & 0xFF) + ":" + std::to_string(port);
}

std::string captureTime(int64_t unixUs) {
    uint32_t seconds = uint32_t(unixUs / 1000000);
    char buffer[64] = {};
    sprint_uxtime(seconds, buffer);
    char ms[8];
    std::snprintf(ms, sizeof ms, ".%03u", unsigned(unixUs / 1000 % 1000));
    return std::string(buffer) + ms;
}

} // namespace

int decodeCapture(const DecodeOptions& options) {
    Station station;
    PortConfig port;
    port.d = 1;
    port.a = 1;
    port.p = 1;
    port.linkState = 0;
    port.transport.kind = "none";
    ConfigNode xalt{"TMO_XALT", {}, {}};
    ConfigNode rqb{"TMO_QRBUS", {{"qrbUseCrc", options.checkWords ? "1" : "0"}}, {}};
    if (!options.password.empty()) rqb.props.emplace_back("qrbPassw", options.password);
    port.devices = {xalt, rqb};
    station.ports.push_back(port);
    Runner runner;
    TimeView times(showTimeEntry);
    if (options.showTimes) runner.addTap(&times);
    std::string error;
    if (!runner.setUp(station, options.driverPath, &error)) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 1;
    }
    decodeStop = false;
    catchInterrupt();
    CaptureOptions read;
    read.ports = options.ports;
    read.stop = &decodeStop;
    CaptureSummary summary;
    const std::string name = options.path == "-" ? "stdin" : options.path;
    Output& out = Output::get();
    bool hostPortsKnown = !options.ports.empty();
    auto each = [&](const CaptureItem& item) {
        std::string where = (summary.format == "hex text" ? "line " : "packet ") + std::to_string(item.where);
        if (item.kind == CaptureItem::Bad) {
            out.event("error", name + ":" + std::to_string(item.where) + ": " + item.problem,
                      {{summary.format == "hex text" ? "line" : "packet", std::to_string(item.where), true},
                       {"text", item.problem}});
            return;
        }
        const Datagram& d = item.datagram;
        // A tmhost recording holds both directions; only what the host received is fed to the driver.
        if (!hostPortsKnown && !summary.comment.empty()) {
            read.ports = recordingHostPorts(summary.comment);
            hostPortsKnown = true;
        }
        const bool captured = summary.format != "hex text";
        if (captured && !read.ports.empty() && !read.ports.count(d.dstPort)) return;
        std::string line = where;
        std::vector<Output::Field> fields{
            {summary.format == "hex text" ? "line" : "packet", std::to_string(item.where), true}};
        if (!item.stamp.empty()) line += " at " + item.stamp;
        fields.push_back({"stamp", item.unixUs >= 0 ? captureTime(item.unixUs) : item.stamp});
        if (captured) {
            line += " at " + (item.unixUs >= 0 ? captureTime(item.unixUs) : std::string("?")) + " (" +
                    ipText(d.srcIp, d.srcPort) + " -> " + ipText(d.dstIp, d.dstPort) + ")";
            fields.push_back({"from", ipText(d.srcIp, d.srcPort)});
            fields.push_back({"to", ipText(d.dstIp, d.dstPort)});
#ifndef _WIN32
            // The emulated PC clock reads the capture's time, so that the driver's clock decisions
            // are those it made when the packet arrived.
            if (item.unixUs >= 0) emuSetClockMs(item.unixUs / 1000);
#endif
        }
        line += ", " + std::to_string(d.payload.size()) + " bytes";
        fields.push_back({"bytes", hexBytes(d.payload.data(), d.payload.size())});
        out.event("packet", line, fields);
        runner.deliver(0, d.payload);
    };
    bool readable = readCapture(options.path, read, each, &summary, &error);
    runner.tearDown();
    if (options.showTimes) showTimeSummary(times);
    std::signal(SIGINT, SIG_DFL);
    if (!readable) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 2;
    }
    std::string line = name + ": " + summary.format + ", " + std::to_string(summary.packets) +
                       " packets read, " + std::to_string(summary.bad) + " could not be read";
    if (summary.skipped)
        line += ", " + std::to_string(summary.skipped) + " skipped (not UDP or another port)";
    if (decodeStop) line += "; interrupted";
    out.event("decoded", line,
              {{"format", summary.format},
               {"packets", std::to_string(summary.packets), true},
               {"unreadable", std::to_string(summary.bad), true},
               {"skipped", std::to_string(summary.skipped), true},
               {"interrupted", decodeStop ? "true" : "false", true}});
    return summary.bad ? 1 : 0;
}

} // namespace tmhost
