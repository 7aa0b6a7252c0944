// tmhost: a bench host for the driver. It loads the driver library by path, as the host server does,
// gives it a station's configuration and connects its ports to simulated or real field devices.
#include "bench_clock.h"
#include "capture_input.h"
#include "decode.h"
#include "extras.h"
#include "host_library_shown.h"
#include "lang.h"
#include "demo.h"
#include "lang.h"
#include "output.h"
#include "prompt.h"
#include "runner.h"
#include "session.h"
#include "text.h"
#include "version.h"

#include "rqb_version.h"
#include "testhost/files.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tmhost;

namespace {

constexpr int kUsage = 2;

#if defined(_WIN32)
const char* defaultDriverText() {
    return tr("rqbdrv.dll beside tmhost.exe, or in the folder above");
}
// What the Windows build does without: Debian has no MinGW build of libedit.
const char* buildNotes() {
    return tr("At the prompt on a console: line editing and history of the bench host's own; Ctrl-Z then "
              "Enter, or Ctrl-D, quits. Paths and file names may have any letters. The driver runs on the "
              "bench clock, which starts at this PC's time: time correction moves it, never the PC's clock, "
              "unless --allow-clock is given.");
}
#else
const char* defaultDriverText() {
    return tr("librqbdrv.so beside tmhost");
}
const char* buildNotes() {
    return "";
}
#endif

// The bench host's language, chosen before any text is made (CLI11 takes the help texts as the options
// are added): the last --lang, wherever it is given, else the environment's. A value --lang does not take
// is left to the parse, which names it.
void chooseUiLang(int argc, char** argv) {
    UiLang lang = uiLangFromEnvironment();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        if (arg == "--lang" && i + 1 < argc)
            parseUiLang(argv[++i], &lang);
        else if (arg.compare(0, 7, "--lang=") == 0)
            parseUiLang(arg.substr(7), &lang);
    }
    setUiLang(lang);
}

// CLI11's own words in the help: its labels, and the type names and checks it shows after an option
// (TEXT:FILE, INT in [1 - 60], (FILE) OR ({-})), word by word.
std::string typeText(const std::string& english) {
    std::string out;
    for (size_t at = 0; at < english.size();) {
        size_t end = at;
        while (end < english.size() && std::isalpha(static_cast<unsigned char>(english[end])))
            ++end;
        if (end == at) {
            out += english[at++];
            continue;
        }
        const std::string word = english.substr(at, end - at);
        static const char* const words[] = {trLater("TEXT"),  trLater("INT"),  trLater("UINT"),
                                            trLater("FLOAT"), trLater("FILE"), trLater("DIR"),
                                            trLater("OR"),    trLater("AND"),  trLater("in")};
        const bool ours = std::find(std::begin(words), std::end(words), word) != std::end(words);
        out += ours ? tr(word) : word;
        at = end;
    }
    return out;
}

// CLI11's layout of an option's line, its columns counted in letters rather than bytes: a Cyrillic
// letter is two bytes of UTF-8.
class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_option(const CLI::Option* opt, bool positional) const override {
        const std::string name = "  " + make_option_name(opt, positional) + make_option_opts(opt);
        const std::string desc = make_option_desc(opt);
        const size_t width = get_column_width();
        const size_t letters = size_t(std::count_if(
            name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        std::string out = name;
        if (!desc.empty() && letters >= width)
            out += "\n" + std::string(width, ' ');
        else if (letters < width)
            out += std::string(width - letters, ' ');
        for (char c : desc) {
            out += c;
            if (c == '\n') out += std::string(width, ' ');
        }
        return out + "\n";
    }
};

std::shared_ptr<CLI::Formatter> helpFormatter() {
    auto f = std::make_shared<HelpFormatter>();
    for (const char* label :
         {trLater("Usage"), trLater("OPTIONS"), trLater("SUBCOMMAND"), trLater("SUBCOMMANDS"),
          trLater("REQUIRED"), trLater("Positionals"), trLater("Env"), trLater("Needs"), trLater("Excludes")})
        f->label(label, tr(label));
    return f;
}

void labelTypes(CLI::App& app, CLI::Formatter& f) {
    for (const CLI::Option* o : app.get_options()) {
        const std::string type = o->get_type_name();
        if (!type.empty()) f.label(type, typeText(type));
    }
    for (CLI::App* sub : app.get_subcommands({}))
        labelTypes(*sub, f);
}

// What CLI11 says of a command line it refuses, in the bench host's language: the messages of the
// mistakes it names most, the rest as CLI11 has them.
// One of CLI11's messages (`format`, its English text with %s for the parts it puts in), matched in
// `what`; each part kept as it is ('k'), read as type names ('t') or as the message of a check ('c').
struct Form {
    const char* format;
    const char* parts;
};

std::string checkText(const std::string& what);

// `what` in the bench host's language when it has the form of one of `forms`; otherwise as it is.
template <size_t N> std::string formText(const std::string& what, const Form (&forms)[N]) {
    for (const Form& f : forms) {
        std::vector<std::string> pieces, parts;
        const std::string format = f.format;
        for (size_t at = 0;;) {
            size_t conv = format.find("%s", at);
            pieces.push_back(format.substr(at, conv == std::string::npos ? std::string::npos : conv - at));
            if (conv == std::string::npos) break;
            at = conv + 2;
        }
        // The text before the first part and after the last are fixed; each one between comes at its first
        // place after the part before it.
        const std::string &first = pieces.front(), &last = pieces.back();
        if (what.size() < first.size() + last.size() || what.compare(0, first.size(), first) != 0 ||
            what.compare(what.size() - last.size(), last.size(), last) != 0)
            continue;
        const size_t end = what.size() - last.size();
        size_t at = first.size();
        bool fits = true;
        for (size_t i = 1; fits && i + 1 < pieces.size(); ++i) {
            size_t found = what.find(pieces[i], at);
            if (found == std::string::npos || found + pieces[i].size() > end) {
                fits = false;
            } else {
                parts.push_back(what.substr(at, found - at));
                at = found + pieces[i].size();
            }
        }
        if (!fits || at > end) continue;
        parts.push_back(what.substr(at, end - at));
        std::string out;
        const std::string shown = tr(f.format);
        size_t i = 0, from = 0;
        for (size_t conv; (conv = shown.find("%s", from)) != std::string::npos && i < parts.size();
             from = conv + 2) {
            const char kind = f.parts[i];
            const std::string& part = parts[i++];
            out += shown.substr(from, conv - from) + (kind == 't'   ? typeText(part)
                                                      : kind == 'c' ? checkText(part)
                                                                    : part);
        }
        return out + shown.substr(from);
    }
    return what;
}

// What a check says of a value (CLI11's own checks; ours are in the bench host's language already).
std::string checkText(const std::string& what) {
    static const Form forms[] = {
        {trLater("Value %s not in range %s to %s"), "kkk"},
        {trLater("Value %s could not be converted"), "k"},
        {trLater("(%s) OR (%s)"), "cc"},
        {trLater("(%s) AND (%s)"), "cc"},
        {trLater("%s not in %s"), "kk"},
    };
    return formText(what, forms);
}

// CLI11's message of a usage error, in the bench host's language where it has one of CLI11's common
// forms (the option names and values kept as given).
std::string parseErrorText(const CLI::ParseError& e) {
    static const Form forms[] = {
        {trLater("%s is required"), "k"},
        {trLater("The following argument was not expected: %s"), "k"},
        {trLater("The following arguments were not expected: %s"), "k"},
        {trLater("%s: 1 required TEXT missing"), "k"},
        {trLater("%s: %s required %s missing"), "kkt"},
        {trLater("%s not in {en,ru}"), "k"},
        {trLater("%s requires %s"), "kk"},
        {trLater("%s excludes %s"), "kk"},
        {trLater("Could not convert: %s = %s"), "kk"},
        {trLater("%s: too many inputs for a flag"), "k"},
        {trLater("%s: Should be true/false or a number"), "k"},
        {trLater("%s: At least %s required but received %s"), "kkk"},
        {trLater("%s: At Most %s required but received %s"), "kkk"},
        {trLater("%s: %s"), "kc"},
    };
    return formText(e.what(), forms);
}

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
    [](std::string& path) {
        return th::isFile(path) ? std::string() : trf("File does not exist: %s", path.c_str());
    },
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
            hints += trf("tmhost: unknown option %s; did you mean %s?",
                         extra.substr(0, extra.find('=')).c_str(), near.c_str()) +
                     "\n";
    }
    if (hints.empty()) hints = "tmhost: " + parseErrorText(e) + "\n";
    std::fprintf(stderr, "%s%s\n", hints.c_str(), trf("(%s shows the usage)", help.c_str()).c_str());
    return kUsage;
}

int run(int argc, char** argv) {
    // Said first, whatever is asked: help and the version still answer, everything else stops (exit 1).
    const std::string hostLibrary = hostLibraryShown();
    if (!hostLibrary.empty()) std::fprintf(stderr, "tmhost: %s\n", hostLibrary.c_str());
    CLI::App app{trf("tmhost: a bench host for the driver (%s)", RQB_VERSION_TEXT), "tmhost"};
    auto formatter = helpFormatter();
    app.formatter(formatter); // before the subcommands, which take it over, as they take the next three
    app.option_defaults()->group(tr("Options"));
    app.set_help_flag("-h,--help", tr("Print this help message and exit"));
    app.require_subcommand(0, 1);
    // The same command line on every system: "/path" is a file, never a Windows-style option.
    app.allow_windows_style_options(false);
    if (*buildNotes()) app.footer(buildNotes());
    app.fallthrough(false);

    Session s;
    bool version = false;
    std::string langName;
    // Read before the parse (chooseUiLang); taken here so that the parse accepts it everywhere and names
    // a value it does not take.
    auto lang = [&](CLI::App* on) {
        on->add_option(
              "--lang", langName,
              tr("the language of the bench host's own texts: en (English) or ru (Russian); by default "
                 "from LC_ALL, LC_MESSAGES or LANG (on Windows, the user's interface language). The "
                 "driver's texts follow the host's language flag (the station's language attribute)"))
            ->check(CLI::IsMember({"en", "ru"}));
    };
    app.add_flag("--version", version, tr("the bench host's version and that of the driver it would load"));
    app.add_option("--driver", s.driver, tr("with --version: the driver library (default: beside tmhost)"));
    lang(&app);
    auto common = [&](CLI::App* sub) {
        sub->add_flag("--json", s.json, tr("one JSON object per line (tools/tmhost/events.schema.json)"));
        sub->add_option("--driver", s.driver, trf("the driver library (default: %s)", defaultDriverText()));
        CLI::Option* allow = sub->add_flag(
            "--allow-clock", s.allowClock,
            tr("run the driver on the PC's own clock and token, so that its time correction sets the PC's "
               "clock (Windows, where it otherwise runs on the bench clock; an administrator's console; no "
               "effect on Linux)"));
        if (sub->get_name() == "decode") allow->group(""); // taken only to be refused by name
        sub->add_option(
               "--clock-rights", s.clockRights,
               tr("what the token the driver sees lets it do: granted (the default: an administrator "
                  "who may set the clock), refused (an administrator without the privilege to set "
                  "it), none (not an administrator: correction stays off)"))
            ->check(CLI::IsMember({"granted", "refused", "none"}));
        sub->add_option("--only", s.only,
                        tr("show only these: messages, traces, values, results, subscriptions, fields, "
                           "commands, or a port D,A,P (repeatable)"));
        lang(sub);
    };

    // What a run can keep besides its trace.
    auto extras = [&](CLI::App* sub) {
        sub->add_flag("--time", s.extras.showTimes,
                      tr("every time packet: device time, PC clock, offset, the driver's decision, the step "
                         "guard's hold-off, the likely cause of a large offset"));
        sub->add_option(
            "--record", s.extras.record,
            tr("FILE.pcapng: every packet of every port, both directions (Wireshark, tmhost decode)"));
        sub->add_option(
            "--plot", s.extras.plot,
            tr("FILE.svg: the clock offset of every device over the run, corrections marked, and the "
               "values of the --plot-objects"));
        sub->add_option("--plot-objects", s.extras.plotObjects, tr("A:B:C,...: the objects --plot draws"));
        sub->add_option("--csv", s.extras.csv, tr("FILE: every value the host received, for a spreadsheet"));
    };

    // The console in a browser.
    auto web = [&](CLI::App* sub) {
        sub->add_option(
            "--web", s.web.listen,
            tr("[ADDR:]PORT: the commissioning console in a browser, served by tmhost (on 127.0.0.1 "
               "unless ADDR; 0 picks a free port); the URL is said at start"));
        sub->add_option(
            "--web-token", s.web.token,
            tr("the token every change from the console (controls, field actions, recording) needs; "
               "without it one is made up and said at start"));
        sub->add_flag("--web-read-only", s.web.readOnly,
                      tr("the console shows everything and sends nothing"));
    };

    CLI::App* demo = app.add_subcommand("demo", tr("the embedded station against the built-in simulators"));
    common(demo);
    extras(demo);
    demo->add_option("--exec", s.exec, tr("an operator command, run after the demo's own (repeatable)"));
    web(demo);

    CLI::App* run = app.add_subcommand("run", tr("run a station file until interrupted, for --seconds, or "
                                                 "until its commands are done (--exec, then those piped "
                                                 "on standard input)"));
    run->add_option("station", s.station, tr("the station file (XML)"))->required()->check(kExistingFile);
    run->add_option("--seconds", s.seconds, tr("stop after this many seconds"))
        ->check(CLI::Range(1, 31536000));
    run->add_option("--exec", s.exec, tr("an operator command, run in turn before the prompt (repeatable)"));
    run->add_flag("--strict", s.strict,
                  tr("stop at the warnings about the station's <config>: a tag or property the driver never "
                     "reads, a value it reads otherwise than written (exit 2)"));
    common(run);
    extras(run);
    web(run);

    CLI::App* decode = app.add_subcommand("decode", tr("the driver's trace of each packet of a capture"));
    decode
        ->add_option("capture", s.capture,
                     tr("hex packets one a line, or a pcap or pcapng capture (its UDP payloads); "
                        "- for standard input"))
        ->required()
        ->check(kExistingFile | CLI::IsMember({"-"}));
    decode
        ->add_option("--port", s.ports, tr("captures: only the datagrams sent to this UDP port (repeatable)"))
        ->check(CLI::Range(1, 65535));
    decode->add_flag(
        "--time", s.extras.showTimes,
        tr("the time view of every time packet, on the capture's times (decoding runs the "
           "driver on a clock of its own, set from each packet's capture time, never the PC's)"));
    decode->add_option("--password", s.password, tr("the RQ-BUS password of the captured devices"));
    decode->add_flag("--no-check", s.noCheck, tr("do not check RQ-BUS check words"));
    common(decode);

    CLI::App* simulate = app.add_subcommand(
        "simulate", tr("one simulated field device on a UDP socket; field actions (status 3 on, clock +2h, "
                       "silent on, ...) one a line on its standard input (help lists them)"));
    simulate->add_option("kind", s.kind, tr("rqbus or xalt"))
        ->required()
        ->check(CLI::IsMember({"rqbus", "xalt"}));
    simulate->add_option("local", s.local, tr("HOST:PORT it listens on"))->required();
    simulate->add_option("remote", s.remote, tr("HOST:PORT of the bench host's port"))->required();
    simulate
        ->add_option("--seconds", s.seconds, tr("stop after this many seconds (default: until interrupted)"))
        ->check(CLI::Range(1, 31536000));
    simulate->add_option("--set", s.set, tr("KEY=VALUE, a setting of the simulated device (repeatable)"));
    simulate->add_flag("--json", s.json, tr("one JSON object per line"));
    web(simulate); // its own console: the field actions from a browser
    lang(simulate);

    CLI::App* help = app.add_subcommand("help", tr("the usage of tmhost or of one subcommand"));
    std::string helpOn;
    help->add_option("subcommand", helpOn, tr("demo, run, decode or simulate"));
    lang(help);
    for (CLI::App* sub : app.get_subcommands({})) {
        sub->group(tr("Subcommands"));
        // Made with the subcommand, before it took the group above from the options' defaults.
        sub->get_help_ptr()->group(tr("Options"));
    }
    labelTypes(app, *formatter);

    // The first word that is not the bench host's --lang names the subcommand.
    int first = 1;
    while (first < argc &&
           (std::strcmp(argv[first], "--lang") == 0 || std::strncmp(argv[first], "--lang=", 7) == 0))
        first += argv[first][6] == '=' ? 1 : 2;
    if (first < argc && argv[first][0] != '-') {
        std::vector<std::string> names{"demo", "run", "decode", "simulate", "help"};
        if (std::find(names.begin(), names.end(), argv[first]) == names.end()) {
            std::string near = closestName(argv[first], names);
            std::fprintf(stderr, "%s\n",
                         (near.empty()
                              ? trf("tmhost: unknown subcommand \"%s\" (demo, run, decode, simulate or "
                                    "help)",
                                    argv[first])
                              : trf("tmhost: unknown subcommand \"%s\"; did you mean %s? (demo, run, "
                                    "decode, simulate or help)",
                                    argv[first], near.c_str()))
                             .c_str());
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
        std::fprintf(stderr, "%s\n",
                     tr("tmhost: a subcommand is needed: demo, run, decode, simulate or help\n"
                        "(tmhost --help shows the usage)"));
        return kUsage;
    }
    if (version) {
        std::fprintf(stderr, "%s\n", tr("tmhost: --version stands alone (tmhost --version [--driver LIB])"));
        return kUsage;
    }

    if (help->parsed()) {
        if (helpOn.empty()) {
            std::fputs(app.help().c_str(), stdout);
            return 0;
        }
        for (CLI::App* sub : {demo, run, decode, simulate})
            if (sub->get_name() == helpOn) {
                std::fputs(sub->help("tmhost").c_str(), stdout);
                return 0;
            }
        std::fprintf(
            stderr, "%s\n",
            trf("tmhost: no subcommand \"%s\" (demo, run, decode or simulate)", helpOn.c_str()).c_str());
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
    // JSON is for programs: its texts stay as they are in every language, as its names and codes do.
    s.web.lang = uiLangName(uiLang()); // the page is for people, whatever the output is
    if (s.json) setUiLang(UiLang::English);
    watchInterrupts();
#if defined(_WIN32)
    if (s.allowClock && !s.clockRights.empty()) {
        std::fprintf(
            stderr, "%s\n",
            tr("tmhost: --clock-rights is for the bench clock; with --allow-clock the PC's own token "
               "decides"));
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
        std::fprintf(stderr, "%s\n", tr("tmhost: --web-token and --web-read-only go with --web [ADDR:]PORT"));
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
            std::fprintf(
                stderr, "%s\n",
                tr("tmhost: decode --allow-clock: decoding never sets a clock (it runs the driver on a "
                   "clock of its own, set from the capture's times)\n"
                   "(tmhost decode --help shows the usage)"));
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
        // In UTF-8 from here on: on Windows, as the system has them, whatever its code page.
        std::vector<std::string> args = th::programArguments(argc, argv);
        std::vector<char*> utf8;
        for (std::string& a : args)
            utf8.push_back(&a[0]);
        utf8.push_back(nullptr);
        chooseUiLang(int(args.size()), utf8.data());
        return run(int(args.size()), utf8.data());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", trf("tmhost: stopped: %s", e.what()).c_str());
    } catch (...) {
        std::fprintf(stderr, "%s\n", tr("tmhost: stopped by an unexpected error"));
    }
    return 1;
}
