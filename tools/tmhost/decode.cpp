/*
 * Replays a capture or hex lines through the driver and reports what it makes of them. A one-port
 * station is built in memory, then readCapture hands each item to a callback that filters it, sets
 * the bench clock, prints the packet and delivers it to the port. The stop flag is shared with the
 * signal handler and polled through stopping(). Whatever the reading gave, the summary, the
 * teardown and the return of the run's handler come before the result is judged.
 */
#include "decode.h"

#include "bench_clock.h"
#include "capture_input.h"
#include "lang.h"
#include "output.h"
#include "prompt.h"
#include "runner.h"
#include "session.h"
#include "timeview.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace tmhost {

namespace {

// Written by the signal handler and read by the loop, hence atomic; it stays set until the next
// decodeCapture clears it.
std::atomic<bool> decodeStop{false};

// Ctrl-C also ends a read that waits on standard input: this handler does not restart the interrupted
// read, as the run's does.
void catchInterrupt() {
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = [](int) { decodeStop = true; };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

// Both sources count: catchInterrupt does nothing on Windows, where interrupted() alone reports
// Ctrl-C.
bool stopping() {
    return decodeStop || interrupted();
}

std::string ipText(uint32_t ip, uint16_t port) {
    return std::to_string(ip >> 24) + "." + std::to_string(ip >> 16 & 0xFF) + "." +
           std::to_string(ip >> 8 & 0xFF) + "." + std::to_string(ip & 0xFF) + ":" + std::to_string(port);
}

// Microseconds are cut, not rounded: 1700000000123456 gives second 1700000000 and ".123". Callers
// pass only times of 0 or later, as a negative one means that none is known.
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
    ConfigNode xalt{"TMO_XALT", 0, {}, {}};
    ConfigNode rqb{"TMO_QRBUS", 0, {{"qrbUseCrc", options.checkWords ? "1" : "0"}}, {}};
    if (!options.password.empty()) rqb.props.emplace_back("qrbPassw", options.password);
    // Both device kinds sit on the station's only port, which is the port 0 that packets are
    // delivered to below.
    port.devices = {xalt, rqb};
    station.ports.push_back(port);
    // Decoding is analysis: the driver runs on the bench clock, which the capture's times set, whatever
    // --allow-clock says.
    setAllowClock(false);
    Runner runner;
    runner.decoding();
    TimeView times(showTimeEntry);
    if (options.showTimes) runner.addTap(&times);
    std::string error;
    if (!runner.setUp(station, options.driverPath, &error)) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 1;
    }
    // Cleared before the handler goes in, so that a Ctrl-C arriving just after is not wiped out.
    decodeStop = false;
    catchInterrupt();
    CaptureOptions read;
    read.ports = options.ports;
    read.stop = stopping;
    CaptureSummary summary;
    const std::string name = options.path == "-" ? "stdin" : options.path;
    Output& out = Output::get();
    // Ports given by the caller win; the recording's comment is then never consulted.
    bool hostPortsKnown = !options.ports.empty();
    auto each = [&](const CaptureItem& item) {
        // The format is looked at while reading is still under way, so readCapture must have set
        // it before it hands over the first item.
        const bool captured = summary.format != "hex text";
        const std::string unit = captured ? "packet" : "line";
        if (item.kind == CaptureItem::Bad) {
            std::string text = name + ":" + std::to_string(item.where) + ": " + item.problem;
            out.event("error", trf("%s:%u: %s", name.c_str(), unsigned(item.where), tr(item.problem).c_str()),
                      {{"text", text}, {unit, std::to_string(item.where), true}, {"reason", item.problem}});
            return;
        }
        const Datagram& d = item.datagram;
        // A tmhost recording holds both directions; only what the host received is fed to the driver.
        if (!hostPortsKnown && !summary.comment.empty()) {
            read.ports = recordingHostPorts(summary.comment);
            hostPortsKnown = true;
        }
        // Tested here against the set just learnt, so the filter already holds for this packet. A
        // datagram to another port is neither shown nor delivered and leaves the clock alone. Hex
        // lines carry no ports and all pass.
        if (captured && !read.ports.empty() && !read.ports.count(d.dstPort)) return;
        std::string line = trf(captured ? "packet %u" : "line %u", unsigned(item.where));
        std::vector<Output::Field> fields{{unit, std::to_string(item.where), true}};
        if (!item.stamp.empty()) line += trf(" at %s", item.stamp.c_str());
        fields.push_back({"stamp", captured && item.unixUs >= 0 ? captureTime(item.unixUs) : item.stamp});
        if (captured) {
            line += trf(" at %s (%s -> %s)",
                        (item.unixUs >= 0 ? captureTime(item.unixUs) : std::string("?")).c_str(),
                        ipText(d.srcIp, d.srcPort).c_str(), ipText(d.dstIp, d.dstPort).c_str());
            fields.push_back({"from", ipText(d.srcIp, d.srcPort)});
            fields.push_back({"to", ipText(d.dstIp, d.dstPort)});
        }
        // The driver's PC clock (the bench host's own, never the computer's) reads the packet's capture
        // time, so that its clock decisions are those it made when the packet arrived.
        if (item.unixUs >= 0) setPcClockMs(item.unixUs / 1000);
        line += trf(", %u bytes", unsigned(d.payload.size()));
        fields.push_back({"bytes", hexBytes(d.payload.data(), d.payload.size())});
        // Printed before delivery, so that whatever the driver says about the packet follows it.
        out.event("packet", line, fields);
        runner.deliver(0, d.payload);
    };
    bool readable = readCapture(options.path, read, each, &summary, &error);
    runner.showSummary();
    runner.tearDown();
    // Put back ahead of the check below, so that both ways out leave the run's handler in place.
    watchInterrupts(); // the run's handler again
    if (!readable) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 2;
    }
    const bool stopped = stopping();
    std::string line =
        trf("%s: %s, %llu packets read, %llu could not be read", name.c_str(), tr(summary.format).c_str(),
            (unsigned long long)summary.packets, (unsigned long long)summary.bad);
    if (summary.skipped)
        line += trf(", %llu skipped (not UDP or another port)", (unsigned long long)summary.skipped);
    if (stopped) line += tr("; interrupted");
    out.event("decoded", line,
              {{"format", summary.format},
               {"packets", std::to_string(summary.packets), true},
               {"unreadable", std::to_string(summary.bad), true},
               {"skipped", std::to_string(summary.skipped), true},
               {"interrupted", stopped ? "true" : "false", true}});
    // An interrupt outranks unreadable packets in the exit status.
    if (stopped) return kInterrupted;
    return summary.bad ? 1 : 0;
}

} // namespace tmhost
