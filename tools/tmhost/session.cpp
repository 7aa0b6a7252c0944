#include "session.h"

#include "output.h"
#include "prompt.h"
#include "runner.h"
#include "simulator.h"
#include "transport.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace tmhost {

namespace {

int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void complain(const std::string& error) {
    Output::get().event("error", error, {{"text", error}});
}

} // namespace

int runStation(const Session& args) {
    Station station;
    std::string error;
    if (!loadStation(args.station, &station, &error)) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 2;
    }
    RunExtras extras;
    if (!extras.open(args.extras, &error)) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 2;
    }
    WebConsole web; // outlives the runner, whose loop calls into it
    if (!args.web.listen.empty() && !web.start(args.web, &error)) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 2;
    }
    Runner runner;
    for (RunTap* tap : extras.taps())
        runner.addTap(tap);
    for (RunTap* tap : web.taps())
        runner.addTap(tap);
    web.attach(runner);
    if (!runner.setUp(station, args.driver, &error)) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return runner.stationError() ? 2 : 1;
    }
    bool quit = false, scriptError = false;
    for (const std::string& command : args.exec) {
        if (interrupted()) break;
        runner.runFor(300);
        if (!runner.execute(command, &quit, &error)) {
            complain(error);
            scriptError = true; // the run goes on, but its status does not claim a clean script
        }
        if (quit) break;
    }
    int64_t end = args.seconds ? steadyMs() + int64_t(args.seconds) * 1000 : 0;
    auto timeUp = [&] { return end && steadyMs() >= end; };
    if (!quit && isTerminal(0)) {
        std::unique_ptr<Prompt> prompt = makePrompt("tmhost> ");
        auto idle = [&] {
            if (interrupted() || timeUp()) return false;
            runner.runFor(20);
            return true;
        };
        std::string line;
        while (!quit && prompt->readLine(&line, idle))
            if (!runner.execute(line, &quit, &error)) complain(error);
    } else if (end || args.exec.empty() || !args.web.listen.empty()) {
        // Without a terminal, the --exec commands are the whole run unless --seconds says how long or
        // the web console is open.
        while (!interrupted() && !timeUp())
            runner.runFor(20);
    }
    runner.showSummary();
    int failed = runner.failedAttaches();
    runner.tearDown();
    extras.finish();
    if (interrupted()) return kInterrupted;
    return failed ? 1 : scriptError ? 2 : 0;
}

int runSimulator(const Session& args) {
    std::map<std::string, std::string> settings;
    for (const std::string& kv : args.set) {
        size_t eq = kv.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "tmhost: --set needs KEY=VALUE, not \"%s\"\n", kv.c_str());
            return 2;
        }
        if (!settings.emplace(kv.substr(0, eq), kv.substr(eq + 1)).second) {
            std::fprintf(stderr, "tmhost: --set %s given twice\n", kv.substr(0, eq).c_str());
            return 2;
        }
    }
    std::string kind = "sim-" + args.kind, error, key;
    if (!checkSimSettings(kind, settings, &error, &key)) {
        std::fprintf(stderr, "tmhost: --set %s: %s\n", key.c_str(), error.c_str());
        return 2;
    }
    std::unique_ptr<Simulator> sim =
        kind == "sim-rqbus" ? makeRqbusSimulator(settings) : makeXaltSimulator(settings);
    Endpoint local, remote;
    std::string why;
    if (!parseEndpoint(args.local, &local, &why)) {
        std::fprintf(stderr, "tmhost: bad local endpoint \"%s\" (%s)\n", args.local.c_str(), why.c_str());
        return 2;
    }
    if (!parseEndpoint(args.remote, &remote, &why)) {
        std::fprintf(stderr, "tmhost: bad remote endpoint \"%s\" (%s)\n", args.remote.c_str(), why.c_str());
        return 2;
    }
    UdpSocket socket;
    if (!socket.open(local, remote, &error)) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 2;
    }
    sim->toDriver = [&](const Bytes& packet) { socket.send(packet); };
    sim->report = [](const std::string& line) { Output::get().event("field", line, {{"text", line}}); };
    int64_t end = args.seconds ? steadyMs() + int64_t(args.seconds) * 1000 : 0;
    while (!interrupted() && (!end || steadyMs() < end)) {
        Bytes packet;
        for (int n = 0; n < 256 && socket.receive(&packet); ++n)
            sim->fromDriver(packet);
        sim->tick(steadyMs());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return interrupted() ? kInterrupted : 0;
}

} // namespace tmhost
