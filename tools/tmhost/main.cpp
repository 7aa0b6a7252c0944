// tmhost: a bench host for the driver. It loads the driver library by path, as the host server does,
// gives it a station's configuration and connects its ports to simulated or real field devices.
#include "bench_clock.h"
#include "capture_input.h"
#include "decode.h"
#include "extras.h"
#include "lang.h"
#include "demo.h"
#include "output.h"
#include "prompt.h"
#include "runner.h"
#include "session.h"
#include "text.h"
#include "version.h"

#include "rqb_version.h"
#include "testhost/files.h"
#include "testhost/host_library.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tmhost;

namespace {

constexpr int kUsage = 2;

#if defined(_WIN32)
#define TMHOST_DEFAULT_DRIVER "rqbdrv.dll beside tmhost.exe, or in the folder above"
// What the Windows build does without: Debian has no MinGW build of libedit.
const char* const kBuildNotes = "At the prompt on a console: line editing and history of the bench host's "
                                "own; Ctrl-Z then Enter, or Ctrl-D, quits. Paths and file names may have "
                                "any letters. The driver runs on the bench "
                                "clock, which starts at this PC's time: time correction moves it, never "
                                "the PC's clock, unless --allow-clock is given.";
#else
#define TMHOST_DEFAULT_DRIVER "librqbdrv.so beside tmhost"
const char* const kBuildNotes = "";
#endif

// The option of `app` an unknown one was likely meant for: a typing mistake, or a shortening whose
// letters come in order ("--secs" for "--seconds"); "" when none is near.
std::string nearestOption(const CLI::App& app, const std::string& given) {
    size_t eq = given.find('=');
    std::string name = given.substr(0, eq);
    size_t dashes = name.find_first_not_of('-');
    if (dashes == 0 || dashes == std::string::npos) return "";
    name = name.substr(dashes);
    std::vector<std::string> names;
    for (const CLI::Option* o : app.get_options())
        for (const std::string& l : o->get_lnames())
            names.push_back(l);
    std::string near = closestName(name, names);
    if (near.empty()) {
        auto inOrder = [&](const std::string& full) {
            size_t at = 0;
            for (char ch : name)
                if ((at = full.find(ch, at)) == std::string::npos)
                    return false;
                else
                    ++at;
            return true;
        };
        for (const std::string& n : names)
            if (name.size() >= 3 && n.compare(0, 2, name, 0, 2) == 0 && inOrder(n)) {
                if (!near.empty()) return ""; // two would fit: name neither
                near = n;
            }
    }
    return near.empty() ? "" : "--" + near;
}

// CLI11's own check of a file takes the path in the system's code page on Windows; paths are UTF-8 here.
const CLI::Validator kExistingFile(
    [](std::string& path) { return th::isFile(path) ? std::string() : "File does not exist: " + path; },
    "FILE");

// CLI11 reports what was wrong; the bench host says it once, suggests the option a misspelt one was
// likely meant as, names the help, and exits 2.
int usageError(const CLI::App& app, const CLI::ParseError& e) {
    const CLI::App* sub = nullptr;
    for (const CLI::App* s : app.get_subcommands())
        sub = s;
    std::string help = sub ? "tmhost " + sub->get_name() + " --help" : "tmhost --help";
    // CLI11 lists what it did not expect, an option's value among them: a misspelt option alone is
    // clearer.
    std::string hints;
    for (const std::string& extra : (sub ? sub : &app)->remaining()) {
        std::string near = nearestOption(sub ? *sub : app, extra);
        if (!near.empty())
            hints += "tmhost: unknown option " + extra.substr(0, extra.find('=')) + "; did you mean " + near +
                     "?\n";
    }
    if (hints.empty()) hints = std::string("tmhost: ") + e.what() + "\n";
    std::fprintf(stderr, "%s(%s shows the usage)\n", hints.c_str(), help.c_str());
    return kUsage;
}

int run(int argc, char** argv) {
    // Said first, whatever is asked: help and the version still answer, everything else stops (exit 1).
    const std::string hostLibrary = th::hostLibraryProblem();
    if (!hostLibrary.empty()) std::fprintf(stderr, "tmhost: %s\n", hostLibrary.c_str());
    CLI::App app{"tmhost: a bench host for the driver (" RQB_VERSION_TEXT ")", "tmhost"};
    app.require_subcommand(0, 1);
    // The same command line on every system: "/path" is a file, never a Windows-style option.
    app.allow_windows_style_options(false);
    if (*kBuildNotes) app.footer(kBuildNotes);
    app.fallthrough(false);

    Session s;
    bool version = false;
    app.add_flag("--version", version, "the bench host's version and that of the driver it would load");
    app.add_option("--driver", s.driver, "with --version: the driver library (default: beside tmhost)");
    auto common = [&](CLI::App* sub) {
        sub->add_flag("--json", s.json, "one JSON object per line (tools/tmhost/events.schema.json)");
        sub->add_option("--driver", s.driver, "the driver library (default: " TMHOST_DEFAULT_DRIVER ")");
        CLI::Option* allow = sub->add_flag(
            "--allow-clock", s.allowClock,
            "run the driver on the PC's own clock and token, so that its time correction sets the PC's "
            "clock (Windows, where it otherwise runs on the bench clock; an administrator's console; no "
            "effect on Linux)");
        if (sub->get_name() == "decode") allow->group(""); // taken only to be refused by name
        sub->add_option("--clock-rights", s.clockRights,
                        "what the token the driver sees lets it do: granted (the default: an administrator "
                        "who may set the clock), refused (an administrator without the privilege to set "
                        "it), none (not an administrator: correction stays off)")
            ->check(CLI::IsMember({"granted", "refused", "none"}));
        sub->add_option(
            "--only", s.only,
            "show only these: messages, traces, values, results, subscriptions, fields, commands, "
            "or a port D,A,P (repeatable)");
    };

    // What a run can keep besides its trace.
    auto extras = [&](CLI::App* sub) {
        sub->add_flag("--time", s.extras.showTimes,
                      "every time packet: device time, PC clock, offset, the driver's decision, the step "
                      "guard's hold-off, the likely cause of a large offset");
        sub->add_option(
            "--record", s.extras.record,
            "FILE.pcapng: every packet of every port, both directions (Wireshark, tmhost decode)");
        sub->add_option(
            "--plot", s.extras.plot,
            "FILE.svg: the clock offset of every device over the run, corrections marked, and the "
            "values of the --plot-objects");
        sub->add_option("--plot-objects", s.extras.plotObjects, "A:B:C,...: the objects --plot draws");
        sub->add_option("--csv", s.extras.csv, "FILE: every value the host received, for a spreadsheet");
    };

    // The console in a browser.
    auto web = [&](CLI::App* sub) {
        sub->add_option("--web", s.web.listen,
                        "[ADDR:]PORT: the commissioning console in a browser, served by tmhost (on 127.0.0.1 "
                        "unless ADDR; 0 picks a free port); the URL is said at start");
        sub->add_option(
            "--web-token", s.web.token,
            "the token the console's changes (controls, recording) need; without it one is made up "
            "and said at start");
        sub->add_flag("--web-read-only", s.web.readOnly, "the console shows everything and sends nothing");
    };

    CLI::App* demo = app.add_subcommand("demo", "the embedded station against the built-in simulators");
    common(demo);
    extras(demo);
    demo->add_option("--exec", s.exec, "an operator command, run after the demo's own (repeatable)");
    web(demo);

    CLI::App* run = app.add_subcommand("run", "run a station file until interrupted, for --seconds, or "
                                              "until its commands are done (--exec, then those piped "
                                              "on standard input)");
    run->add_option("station", s.station, "the station file (XML)")->required()->check(kExistingFile);
    run->add_option("--seconds", s.seconds, "stop after this many seconds")->check(CLI::Range(1, 31536000));
    run->add_option("--exec", s.exec, "an operator command, run in turn before the prompt (repeatable)");
    run->add_flag("--strict", s.strict,
                  "stop at the warnings about the station's <config>: a tag or property the driver never "
                  "reads, a value it reads otherwise than written (exit 2)");
    common(run);
    extras(run);
    web(run);

    CLI::App* decode = app.add_subcommand("decode", "the driver's trace of each packet of a capture");
    decode
        ->add_option("capture", s.capture,
                     "hex packets one a line, or a pcap or pcapng capture (its UDP payloads); "
                     "- for standard input")
        ->required()
        ->check(kExistingFile | CLI::IsMember({"-"}));
    decode->add_option("--port", s.ports, "captures: only the datagrams sent to this UDP port (repeatable)")
        ->check(CLI::Range(1, 65535));
    decode->add_flag("--time", s.extras.showTimes,
                     "the time view of every time packet, on the capture's times (decoding runs the "
                     "driver on a clock of its own, set from each packet's capture time, never the PC's)");
    decode->add_option("--password", s.password, "the RQ-BUS password of the captured devices");
    decode->add_flag("--no-check", s.noCheck, "do not check RQ-BUS check words");
    common(decode);

    CLI::App* simulate = app.add_subcommand(
        "simulate", "one simulated field device on a UDP socket; field actions (status 3 on, clock +2h, "
                    "silent on, ...) one a line on its standard input (help lists them)");
    simulate->add_option("kind", s.kind, "rqbus or xalt")
        ->required()
        ->check(CLI::IsMember({"rqbus", "xalt"}));
    simulate->add_option("local", s.local, "HOST:PORT it listens on")->required();
    simulate->add_option("remote", s.remote, "HOST:PORT of the bench host's port")->required();
    simulate->add_option("--seconds", s.seconds, "stop after this many seconds (default: until interrupted)")
        ->check(CLI::Range(1, 31536000));
    simulate->add_option("--set", s.set, "KEY=VALUE, a setting of the simulated device (repeatable)");
    simulate->add_flag("--json", s.json, "one JSON object per line");
    web(simulate); // its own console: the field actions from a browser

    CLI::App* help = app.add_subcommand("help", "the usage of tmhost or of one subcommand");
    std::string helpOn;
    help->add_option("subcommand", helpOn, "demo, run, decode or simulate");

    if (argc >= 2 && argv[1][0] != '-') {
        std::vector<std::string> names{"demo", "run", "decode", "simulate", "help"};
        if (std::find(names.begin(), names.end(), argv[1]) == names.end()) {
            std::string near = closestName(argv[1], names);
            std::fprintf(stderr,
                         "tmhost: unknown subcommand \"%s\"%s (demo, run, decode, simulate or help)\n",
                         argv[1], near.empty() ? "" : ("; did you mean " + near + "?").c_str());
            return kUsage;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageError(app, e);
    }
    if (app.get_subcommands().empty()) {
        if (version) return printVersion(s.driver.empty() ? defaultDriverPath(argv[0]) : s.driver);
        std::fprintf(stderr, "tmhost: a subcommand is needed: demo, run, decode, simulate or help\n"
                             "(tmhost --help shows the usage)\n");
        return kUsage;
    }
    if (version) {
        std::fprintf(stderr, "tmhost: --version stands alone (tmhost --version [--driver LIB])\n");
        return kUsage;
    }

    if (help->parsed()) {
        if (helpOn.empty()) {
            std::fputs(app.help().c_str(), stdout);
            return 0;
        }
        for (CLI::App* sub : {demo, run, decode, simulate})
            if (sub->get_name() == helpOn) {
                std::fputs(sub->help().c_str(), stdout);
                return 0;
            }
        std::fprintf(stderr, "tmhost: no subcommand \"%s\" (demo, run, decode or simulate)\n",
                     helpOn.c_str());
        return kUsage;
    }

    if (!hostLibrary.empty()) return 1;

    Output::Filter filter;
    std::string error;
    if (!Output::parseFilter(s.only, &filter, &error)) {
        std::fprintf(stderr, "tmhost: --only: %s\n", error.c_str());
        return kUsage;
    }
    Output::get().setFilter(filter);
    // NO_COLOR, when set and not empty, keeps colour off (no-color.org).
    const char* noColour = std::getenv("NO_COLOR");
    Output::get().configure(s.json ? Output::Mode::Json : Output::Mode::Text,
                            colourTerminal() && !(noColour && *noColour));
    watchInterrupts();
#if defined(_WIN32)
    if (s.allowClock && !s.clockRights.empty()) {
        std::fprintf(stderr, "tmhost: --clock-rights is for the bench clock; with --allow-clock the PC's own "
                             "token decides\n");
        return kUsage;
    }
#endif
    setAllowClock(s.allowClock);
    ClockRights rights = ClockRights::Granted;
    if (!s.clockRights.empty()) parseClockRights(s.clockRights, &rights);
    setClockRights(rights);
    if (s.driver.empty()) s.driver = defaultDriverPath(argv[0]);
    s.web.timesShown = s.extras.showTimes;
    if (s.web.listen.empty() && (!s.web.token.empty() || s.web.readOnly)) {
        std::fprintf(stderr, "tmhost: --web-token and --web-read-only go with --web [ADDR:]PORT\n");
        return kUsage;
    }
    if (demo->parsed()) {
        RunExtras kept;
        if (!kept.open(s.extras, &error)) {
            std::fprintf(stderr, "tmhost: %s\n", error.c_str());
            return kUsage;
        }
        WebConsole console; // outlives the demo's runner, whose loop calls into it
        if (!s.web.listen.empty() && !console.start(s.web, &error)) {
            std::fprintf(stderr, "tmhost: %s\n", error.c_str());
            return kUsage;
        }
        int rc = runDemo(s.driver, kept.taps(), s.exec, s.web.listen.empty() ? nullptr : &console);
        kept.finish();
        return rc;
    }
    if (run->parsed()) return runStation(s);
    if (decode->parsed()) {
        if (s.allowClock) {
            std::fprintf(stderr,
                         "tmhost: decode --allow-clock: decoding never sets a clock (it runs the driver "
                         "on a clock of its own, set from the capture's times)\n"
                         "(tmhost decode --help shows the usage)\n");
            return kUsage;
        }
        DecodeOptions d;
        d.path = s.capture;
        d.driverPath = s.driver;
        if (!argumentToCp1251(s.password, &d.password, &error)) {
            std::fprintf(stderr, "tmhost: --password %s\n", error.c_str());
            return kUsage;
        }
        d.checkWords = !s.noCheck;
        d.showTimes = s.extras.showTimes;
        d.ports = std::set<uint16_t>(s.ports.begin(), s.ports.end());
        return decodeCapture(d);
    }
    return runSimulator(s);
}

} // namespace

// Nothing the bench host meets ends it without a word.
int main(int argc, char** argv) {
    try {
        setUiLang(uiLangFromEnvironment());
        // In UTF-8 from here on: on Windows, as the system has them, whatever its code page.
        std::vector<std::string> args = th::programArguments(argc, argv);
        std::vector<char*> utf8;
        for (std::string& a : args)
            utf8.push_back(&a[0]);
        utf8.push_back(nullptr);
        return run(int(args.size()), utf8.data());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tmhost: stopped: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "tmhost: stopped by an unexpected error\n");
    }
    return 1;
}
