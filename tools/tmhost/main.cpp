// tmhost: a bench host for the driver. It loads the driver library by path, as the host server does,
// gives it a station's configuration and connects its ports to simulated or real field devices.
#include "demo.h"
#include "decode.h"
#include "output.h"
#include "runner.h"
#include "simulator.h"
#include "transport.h"
#include "version.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tmhost;

namespace {

std::atomic<bool> interrupted{false};

void usage() {
    std::fprintf(
        stderr,
        "usage:\n"
        "  tmhost demo [--json] [--driver LIB]\n"
        "  tmhost run STATION.xml [--seconds N] [--exec COMMAND]... [--json] [--driver LIB]\n"
        "  tmhost decode CAPTURE [--password TEXT] [--no-check] [--json] [--driver LIB]\n"
        "  tmhost simulate rqbus|xalt LOCAL REMOTE [--seconds N] [--set KEY=VALUE]...\n"
        "  tmhost --version [--driver LIB]\n"
        "commands at the prompt: control A:B:C on|off [ref], describe, fill D,A,P,..., values, quit\n");
}

struct Args {
    std::vector<std::string> positional;
    std::vector<std::string> exec, set;
    std::string driver, password;
    int seconds = 0;
    bool json = false, noCheck = false;
};

bool parseArgs(int argc, char** argv, Args* args) {
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--json") {
            args->json = true;
        } else if (a == "--no-check") {
            args->noCheck = true;
        } else if (a == "--seconds") {
            int64_t n;
            if (!value(&v) || !parseNumber(v, 0, 86400 * 365, &n)) return false;
            args->seconds = int(n);
        } else if (a == "--exec") {
            if (!value(&v)) return false;
            args->exec.push_back(v);
        } else if (a == "--set") {
            if (!value(&v)) return false;
            args->set.push_back(v);
        } else if (a == "--driver") {
            if (!value(&args->driver)) return false;
        } else if (a == "--password") {
            if (!value(&args->password)) return false;
        } else if (a.rfind("--", 0) == 0) {
            return false;
        } else {
            args->positional.push_back(a);
        }
    }
    return true;
}

bool stdinReady() {
    pollfd p{0, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP));
}

int runStation(const Args& args, const std::string& driver) {
    if (args.positional.size() != 1) {
        usage();
        return 2;
    }
    Station station;
    std::string error;
    if (!loadStation(args.positional[0], &station, &error)) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 2;
    }
    Runner runner;
    if (!runner.setUp(station, driver, &error)) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 1;
    }
    bool quit = false;
    for (const std::string& command : args.exec) {
        runner.runFor(300);
        if (!runner.execute(command, &quit, &error)) Output::get().event("error", error, {{"text", error}});
        if (quit) break;
    }
    bool interactive = ::isatty(0);
    if (interactive) std::fprintf(stderr, "tmhost> ");
    auto start = std::chrono::steady_clock::now();
    bool stdinOpen = interactive;
    while (!quit && !interrupted) {
        if (args.seconds && std::chrono::steady_clock::now() - start >= std::chrono::seconds(args.seconds))
            break;
        if (!args.seconds && !stdinOpen && args.exec.size()) break;
        runner.runFor(20);
        if (stdinOpen && stdinReady()) {
            std::string line;
            if (!std::getline(std::cin, line)) {
                stdinOpen = false;
                continue;
            }
            if (!runner.execute(line, &quit, &error)) std::fprintf(stderr, "tmhost: %s\n", error.c_str());
            if (!quit) std::fprintf(stderr, "tmhost> ");
        }
    }
    runner.tearDown();
    return 0;
}

int simulate(const Args& args) {
    if (args.positional.size() != 3) {
        usage();
        return 2;
    }
    std::map<std::string, std::string> attrs;
    for (const std::string& kv : args.set) {
        size_t eq = kv.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "tmhost: --set needs KEY=VALUE, not \"%s\"\n", kv.c_str());
            return 2;
        }
        attrs[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    std::unique_ptr<Simulator> sim;
    if (args.positional[0] == "rqbus")
        sim = makeRqbusSimulator(attrs);
    else if (args.positional[0] == "xalt")
        sim = makeXaltSimulator(attrs);
    else {
        std::fprintf(stderr, "tmhost: unknown device kind \"%s\" (rqbus or xalt)\n",
                     args.positional[0].c_str());
        return 2;
    }
    Endpoint local, remote;
    if (!parseEndpoint(args.positional[1], &local) || !parseEndpoint(args.positional[2], &remote)) {
        std::fprintf(stderr, "tmhost: endpoints are HOST:PORT\n");
        return 2;
    }
    UdpSocket socket;
    std::string error;
    if (!socket.open(local, remote, &error)) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 1;
    }
    sim->toDriver = [&](const Bytes& packet) { socket.send(packet); };
    sim->report = [](const std::string& line) { Output::get().event("field", line, {{"text", line}}); };
    int seconds = args.seconds ? args.seconds : 10;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && !interrupted) {
        Bytes packet;
        while (socket.receive(&packet))
            sim->fromDriver(packet);
        sim->tick(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return 2;
    }
    std::string verb = argv[1];
    Args args;
    if (!parseArgs(argc, argv, &args)) {
        usage();
        return 2;
    }
    std::signal(SIGINT, [](int) { interrupted = true; });
    std::signal(SIGTERM, [](int) { interrupted = true; });
    Output::get().configure(args.json ? Output::Mode::Json : Output::Mode::Text,
                            ::isatty(1) && std::getenv("TERM") &&
                                std::strcmp(std::getenv("TERM"), "dumb") != 0 && !std::getenv("NO_COLOR"));
    std::string driver = args.driver.empty() ? defaultDriverPath(argv[0]) : args.driver;
    if (verb == "--version") return printVersion(driver);
    if (verb == "demo") return runDemo(driver);
    if (verb == "run") return runStation(args, driver);
    if (verb == "decode") {
        if (args.positional.size() != 1) {
            usage();
            return 2;
        }
        return decodeCapture(args.positional[0], driver, args.password, !args.noCheck);
    }
    if (verb == "simulate") return simulate(args);
    usage();
    return 2;
}
