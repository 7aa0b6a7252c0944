#include "session.h"

#include "lang.h"
#include "output.h"
#include "prompt.h"
#include "runner.h"
#include "simulator.h"
#include "text.h"
#include "transport.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace tmhost {

namespace {

int64_t steadyMs() {
    using namespace std::chrono;
    // A monotonic clock, because deadlines must not move when the system clock is set during the
    // run.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void complain(const std::string& error) {
    Output::get().event("error", error, {{"text", error}});
}

// On standard error beside the station's errors; with --json as events, so that the output stays JSON.
// A generated station can hold a mistake a hundred thousand times: the first ones show, then a count.
void showWarnings(const Station& station) {
    constexpr size_t kShown = 100;
    std::string file, why;
    if (!argumentToCp1251(station.file, &file, &why)) file = station.file;
    for (size_t i = 0; i < station.warnings.size(); ++i) {
        const StationWarning& w = station.warnings[i];
        if (i == kShown) {
            std::fprintf(
                stderr, "%s\n",
                trf("tmhost: %s: %zu more warnings", station.file.c_str(), station.warnings.size() - kShown)
                    .c_str());
            break;
        }
        std::string where = station.file + ":" + std::to_string(w.line);
        if (Output::get().json())
            Output::get().event("warning", where + ": warning: " + w.text,
                                {{"file", file}, {"line", std::to_string(w.line), true}, {"text", w.text}});
        else
            std::fprintf(stderr, "tmhost: %s: %s%s\n", where.c_str(), tr("warning: "),
                         cp1251ToUtf8(w.text).c_str());
    }
}

} // namespace

int runStation(const Session& args) {
    Station station;
    std::string error;
    loading(true);
    if (!loadStation(args.station, &station, &error)) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 2;
    }
    showWarnings(station);
    if (args.strict && !station.warnings.empty()) {
        std::fprintf(
            stderr, "%s\n",
            (station.warnings.size() == 1
                 ? trf("tmhost: --strict: the station is not run (%zu warning)", station.warnings.size())
                 : trf("tmhost: --strict: the station is not run (%zu warnings)", station.warnings.size()))
                .c_str());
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
    loading(false);
    bool quit = false, scriptError = false;
    size_t commands = 0;
    int64_t lastDone = steadyMs(); // the N seconds of --seconds begin when the last command is done
    auto command = [&](const std::string& text) {
        runner.runFor(300);
        if (!runner.execute(text, &quit, &error)) {
            complain(error);
            scriptError = true; // the run goes on, but its status does not claim a clean script
        }
        ++commands;
        lastDone = steadyMs();
    };
    for (const std::string& text : args.exec) {
        if (interrupted()) break;
        command(text);
        if (quit) break;
    }
    auto timeUp = [&] { return args.seconds && steadyMs() >= lastDone + int64_t(args.seconds) * 1000; };
    auto idle = [&] {
        if (interrupted() || timeUp()) return false;
        runner.runFor(20);
        return true;
    };
    if (!quit && isTerminal(0)) {
        std::unique_ptr<Prompt> prompt = makePrompt("tmhost> ");
        std::string line;
        while (!quit && prompt->readLine(&line, idle))
            if (!runner.execute(line, &quit, &error)) complain(error);
    } else if (!quit) {
        // Without a terminal, standard input (a pipe or a file) carries more commands, run as --exec
        // ones are. Its end ends the run once they are done, unless --seconds says how long or the web
        // console is open; with no command at all, neither given nor read, the run goes on until interrupted.
        std::string line;
        bool ended = false;
        while (!quit && readInputLine(&line, idle, &ended)) {
            size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line[first] == '#') continue;
            command(line);
        }
        if (!quit && ended && (args.seconds || commands == 0 || !args.web.listen.empty()))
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
    for (auto& [name, value] : settings)
        if (!argumentToCp1251(std::string(value), &value, &error)) {
            std::fprintf(stderr, "tmhost: --set %s %s\n", name.c_str(), error.c_str());
            return 2;
        }
    const Said warning = simSenderWarning(kind, settings);
    if (!warning.english.empty())
        std::fprintf(stderr, "%s", trf("tmhost: warning: --set %s\n", warning.shown.c_str()).c_str());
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
    sim->report = [](const Said& line) {
        Output::get().event("field", line.shown, {{"text", line.english}});
    };
    std::string said;
    auto act = [&](const std::string& line, std::string* why) {
        if (!simulatorCommand(*sim, line, &said, why)) return false;
        Output::get().event("field", said, {{"text", said}});
        return true;
    };
    // Its own console: the field actions from a browser, carried out on this loop as those read below are.
    WebConsole web;
    if (!args.web.listen.empty()) {
        WebOptions options = args.web;
        options.simulator = args.kind;
        if (!web.start(options, &error)) {
            std::fprintf(stderr, "tmhost: %s\n", error.c_str());
            return 2;
        }
        web.attach(act);
    }
    int64_t end = args.seconds ? steadyMs() + int64_t(args.seconds) * 1000 : 0;
    auto pass = [&] {
        if (interrupted() || (end && steadyMs() >= end)) return false;
        Bytes packet;
        for (int n = 0; n < 256 && socket.receive(&packet); ++n)
            sim->fromDriver(packet);
        sim->tick(steadyMs());
        web.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    };
    // Standard input carries field actions, one a line, so that a separate simulator is scriptable too;
    // its end leaves the device running.
    bool quit = false, scriptError = false, ended = false;
    std::string line;
    while (!quit && readInputLine(&line, pass, &ended)) {
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::string verb = line.substr(first, line.find_first_of(" \t", first) - first);
        if (verb == "quit" || verb == "exit") {
            quit = true;
        } else if (verb == "help") {
            const std::string text = std::string("field actions: ") + kFieldActions + "; quit";
            Output::get().event("help", text, {{"text", text}});
        } else if (!act(line, &error)) {
            complain(error);
            scriptError = true;
        }
    }
    while (!quit && ended && pass()) {
    }
    return interrupted() ? kInterrupted : scriptError ? 2 : 0;
}

} // namespace tmhost
