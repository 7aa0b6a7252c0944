/*
 * Serves the operator's page over HTTP and carries its requests to the loop that owns the station
 * or simulated device. httplib's threads check each request and either answer it directly or put a
 * command line in a mutex-guarded list, which step() empties on the loop's own thread. Output
 * flows the other way: events pass through the output's listener into the hub, and each open
 * /events stream draws its share from there. Recording is the exception, since a server thread
 * switches a locked tap on and off. Call start() first, because taps() reads the options it
 * stores, and attach an executor before expecting step() to do anything.
 */
#include "console.h"

#include "assets.h"
#include "hub.h"

#include "../lang.h"
#include "../output.h"
#include "../recorder.h"
#include "../runner.h"
#include "../timeview.h"

#include "testhost/files.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <sstream>
#include <thread>

namespace tmhost {

// Always true here and *error stays untouched: the console is compiled in.
bool webAvailable(std::string* error) {
    (void)error;
    return true;
}

namespace {

// A steady clock, so setting the computer's time neither stalls nor hurries the once-a-second
// summary in step().
int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool loopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Each draw gives its low four bits as one hex digit: 32 digits, 128 bits. Hex digits also need no
// escaping in the link that start() prints.
std::string madeUpToken() {
    std::random_device random;
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 32; ++i)
        token += digits[random() & 15];
    return token;
}

// Compares without stopping at the first difference, so the time taken says nothing of the token.
bool sameToken(const std::string& a, const std::string& b) {
    // Unequal lengths already set a bit here, so the loop may stop at the shorter text without a
    // mere prefix passing as equal.
    unsigned diff = a.size() != b.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        diff |= unsigned(uint8_t(a[i]) ^ uint8_t(b[i]));
    // An empty token matches nothing, not even another empty one, so a request without the header
    // cannot pass.
    return diff == 0 && !a.empty();
}

std::string who(const httplib::Request& req) {
    return req.remote_addr + ":" + std::to_string(req.remote_port);
}

// A request's words as a JSON answer.
void answer(httplib::Response& res, int status, const std::string& text) {
    // "ok" follows from the status: 200 and 202 give true, while 400, 403, 404 and 409 give false.
    // The text passes through jsonString because it may repeat what the request sent.
    res.status = status;
    res.set_content("{\"ok\":" + std::string(status < 300 ? "true" : "false") +
                        ",\"text\":" + jsonString(text) + "}",
                    "application/json");
}

// Everything the page's requests may hand to the runner's loop.
struct Pending {
    std::string command;
    bool quiet; // a read (tree, node data): its events go to the pages only
};

// The packets of a recording the page started: a Recorder attached from then on.
class RecordTap : public RunTap {
  public:
    // The ports are remembered even when nothing is being recorded, because a recording may start
    // long after the run announced them; start() hands them to the new Recorder.
    void ports(const std::vector<PortConfig>& configs, const std::vector<std::string>& names) override {
        std::lock_guard<std::mutex> lock(mutex_);
        configs_ = configs;
        names_ = names;
    }
    // The lock covers the write as well as the test, so a stop() from a server thread cannot
    // destroy the recorder while a packet is going into it.
    void receiving(size_t port, const Bytes& packet) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (recorder_) recorder_->receiving(port, packet);
    }
    void sent(size_t port, const Bytes& packet) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (recorder_) recorder_->sent(port, packet);
    }
    void finish() override { stop(); }
    // Opens a new file and begins recording, or returns false with the reason in *error. One
    // recording runs at a time: a second start is refused and the first goes on undisturbed.
    bool start(std::string* path, std::string* error) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (recorder_) {
            *error = trf("already recording to %s", path_.c_str());
            return false;
        }
        char name[64];
        std::time_t now = std::time(nullptr);
        // The name is built here from the local time alone, without a directory, so the file lands
        // in the working directory and the same text can serve as the download's name.
        std::strftime(name, sizeof name, "tmhost-web-%Y%m%d-%H%M%S.pcapng", std::localtime(&now));
        auto recorder = std::make_unique<Recorder>();
        if (!recorder->open(name, error)) return false;
        // The port descriptions go in before recorder_ is set, so they precede every packet. If
        // open() fails, recorder_ and path_ keep their former values.
        recorder->ports(configs_, names_);
        recorder_ = std::move(recorder);
        path_ = *path = name;
        return true;
    }
    // Returns false if nothing was being recorded. path_ is left alone, so the finished file can
    // still be named and downloaded; finish() at the end of the run comes through here too.
    bool stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!recorder_) return false;
        recorder_->finish();
        recorder_.reset();
        return true;
    }
    // Reports the path even when it returns false: it is then the last recording's, or empty if
    // there has been none.
    bool recording(std::string* path) {
        std::lock_guard<std::mutex> lock(mutex_);
        *path = path_;
        return recorder_ != nullptr;
    }

  private:
    std::mutex mutex_;
    std::vector<PortConfig> configs_;
    std::vector<std::string> names_;
    std::unique_ptr<Recorder> recorder_;
    std::string path_;
};

// The time view behind the charts when --time shows none: its events and summary go to the pages only.
// The pages keep their own charts, so it keeps no entries (a flood's time packets would fill 100000 of them).
class QuietTimeView : public TimeView {
  public:
    // The callback runs for each entry as it arrives, so the Quiet object covers just that one
    // showTimeEntry() call. The 0 is the number of entries to keep.
    QuietTimeView()
        : TimeView(
              [](const TimeEntry& e) {
                  Output::Quiet quiet;
                  showTimeEntry(e);
              },
              0) {}
    void summary() override {
        Output::Quiet quiet;
        TimeView::summary();
    }
};

} // namespace

// State shared between the server's threads and the loop's thread. `mutex` guards only `pending`;
// the hub and the recording tap lock themselves, and `stopping` is atomic. The options, host,
// token and port are set in start() before the server thread exists and are only read by the
// handlers after that.
struct WebConsole::Impl {
    WebOptions options;
    std::string host, token, url;
    int port = 0;
    bool anyHost = false; // listening on every address: the Host header cannot be checked
    EventHub hub;
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::mutex mutex; // pending
    std::vector<Pending> pending;
    // Touched only by step(), hence by one thread, so it needs no lock.
    int64_t lastSummaryMs = 0;
    RecordTap record;
    std::unique_ptr<QuietTimeView> times;
    // What carries out the page's requests, on the loop that owns the station (or the simulated device).
    std::function<bool(const std::string& command, bool* quit, std::string* error)> execute;
    // Left empty for a simulator's console, which makes step() skip the periodic summary.
    std::function<void()> summary;

    bool simulator() const { return !options.simulator.empty(); }

    // Records a page's request with where it came from. The "web" command matters:
    // EventHub::keep() puts host events carrying it in the bounded list of controls instead of
    // among the station's setup lines, of which it keeps only the first 200.
    void log(const std::string& text, const httplib::Request& req) {
        Output::get().event(
            "host",
            trf("web: %s (from %s, origin %s)", text.c_str(), who(req).c_str(),
                req.has_header("Origin") ? req.get_header_value("Origin").c_str() : tr("none")),
            {{"command", "web"},
             {"text", text},
             {"remote", who(req)},
             {"origin", req.get_header_value("Origin")},
             {"userAgent", req.get_header_value("User-Agent")}});
    }

    bool hostAllowed(const httplib::Request& req) const {
        if (anyHost) return true;
        std::string h = req.get_header_value("Host");
        std::string p = ":" + std::to_string(port);
        if (h == host + p) return true;
        return loopback(host) && (h == "127.0.0.1" + p || h == "localhost" + p || h == "[::1]" + p);
    }

    // A request that changes something: the token, the page's own origin, and not read-only. Says why not.
    bool mayChange(const httplib::Request& req, httplib::Response& res, const std::string& what) {
        std::string why;
        std::string origin = req.get_header_value("Origin");
        std::string site = req.get_header_value("Sec-Fetch-Site");
        if (options.readOnly)
            why = tr("the console is read-only (--web-read-only)");
        else if (!origin.empty() && origin != "http://" + req.get_header_value("Host"))
            why = trf("another origin (%s)", origin.c_str());
        else if (origin.empty() && !site.empty() && site != "same-origin" && site != "none")
            why = trf("another site (%s)", site.c_str());
        else if (!sameToken(req.get_header_value("X-Console-Token"), token))
            why = req.has_header("X-Console-Token") ? tr("a wrong token") : tr("no token");
        // On false the 403 is already written and logged, so the caller must return without
        // touching the response.
        if (why.empty()) return true;
        log(trf("refused %s: %s", what.c_str(), why.c_str()), req);
        answer(res, 403, "refused: " + why);
        return false;
    }

    // Called on the server's threads. At most 64 commands wait between two passes of the loop;
    // with 64 waiting, a further one is not added, so a burst of requests cannot grow the list
    // without limit.
    void queue(const std::string& command, bool quiet) {
        std::lock_guard<std::mutex> lock(mutex);
        if (pending.size() < 64) pending.push_back({command, quiet});
    }

    // On the runner's (or the simulator's) thread, at every pass of its loop.
    void step() {
        // The list is swapped out under the lock and carried out after its release. Commands may
        // take their time or produce events while the server's threads go on queueing; what they
        // add now waits for the next pass.
        std::vector<Pending> todo;
        {
            std::lock_guard<std::mutex> lock(mutex);
            todo.swap(pending);
        }
        for (const Pending& p : todo) {
            bool quit = false;
            std::string error;
            bool ok;
            // Quiet lasts for this block only, so the error event below is shown everywhere, even
            // for a read.
            if (p.quiet) {
                Output::Quiet quiet;
                ok = execute(p.command, &quit, &error);
            } else {
                ok = execute(p.command, &quit, &error);
            }
            if (!ok) {
                const std::string text = trf("web: %s", error.c_str());
                Output::get().event("error", text, {{"text", text}});
            }
        }
        int64_t now = steadyMs();
        // With the last summary at 5000 ms, a pass at 5999 does nothing and one at 6000 shows the
        // next. Without an open page none is made, and lastSummaryMs stays put, so a page that
        // connects later need not wait out a full second.
        if (summary && now - lastSummaryMs >= 1000 && hub.clients()) {
            // The station's counters for the pages, in the summary's own events, once a second.
            lastSummaryMs = now;
            Output::Quiet quiet;
            summary();
        }
    }

    // A simulator's console carries out field actions only; the station's requests are not there.
    bool stationOnly(httplib::Response& res) {
        // True means the 404 has been written and the handler must return.
        if (!simulator()) return false;
        answer(res, 404, "a simulator's console has its field actions only");
        return true;
    }

    void routes();
};

void WebConsole::Impl::routes() {
    // Runs ahead of every route, so the Host check covers the page's files, the event stream and
    // the reads, not only the requests that change something.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (hostAllowed(req)) return httplib::Server::HandlerResponse::Unhandled;
        answer(res, 403, "refused: the Host header names another site");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Each handler holds its own copy of the asset entry, since the loop variable is gone when
    // requests arrive. The index is served at "/" and not under its file name.
    for (const WebAsset& asset : webAssets()) {
        std::string path = asset.path;
        server.Get(path == "/index.html" ? "/" : path,
                   [asset](const httplib::Request&, httplib::Response& res) {
                       res.set_content(reinterpret_cast<const char*>(asset.data), asset.size, asset.type);
                       res.set_header("Cache-Control", "no-store");
                       res.set_header("X-Content-Type-Options", "nosniff");
                       // The page carries everything it needs: nothing from elsewhere, no framing by another
                       // site.
                       res.set_header("Content-Security-Policy",
                                      "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
                   });
    }
    // What the page needs to set itself up: which controls to offer, whether a recording runs, and
    // the language. recordFile may name a finished recording while "recording" is false.
    server.Get("/api/info", [this](const httplib::Request&, httplib::Response& res) {
        std::string path;
        bool on = record.recording(&path);
        res.set_content("{\"readOnly\":" + std::string(options.readOnly ? "true" : "false") +
                            ",\"simulator\":" + jsonString(options.simulator) + ",\"recording\":" +
                            (on ? "true" : "false") + ",\"recordFile\":" + jsonString(path) + ",\"lang\":\"" +
                            (options.lang.empty() ? uiLangName(uiLang()) : options.lang) + "\"}",
                        "application/json");
    });
    server.Get("/events", [this](const httplib::Request& req, httplib::Response& res) {
        // The client is registered before the stream starts, so events published in between are
        // already part of the state its first take() returns.
        int id = hub.connect(who(req));
        std::string from = who(req);
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, id, from](size_t, httplib::DataSink& sink) {
                // httplib calls this provider again and again for as long as it returns true; each
                // call sends one batch, and false ends the stream.
                if (stopping) return false;
                std::string text = hub.take(id, 1000);
                // Asked after take(), when the hub's lock is free again. The event reported here
                // comes back through publish(), which takes that same lock.
                if (uint64_t n = hub.fellBehind(id))
                    Output::get().event("host",
                                        trf("web: the page at %s fell behind: %s events skipped, it gets the "
                                            "latest value of each object",
                                            from.c_str(), std::to_string(n).c_str()),
                                        {{"command", "web"}, {"text", "fell behind"}, {"remote", from}});
                // A line starting with a colon is a comment in server-sent events, which the
                // browser ignores. Sending one after each idle second makes a write fail when the
                // page has gone, so its client does not linger.
                if (text.empty()) text = ": still here\n\n";
                return !stopping && sink.write(text.data(), text.size());
            },
            [this, id, from](bool done) {
                // Every stream that ends must give up its client here. Otherwise the hub would go
                // on queueing for it, and step() would keep making summaries for a page that is no
                // longer open.
                hub.disconnect(id);
                if (!done && !stopping)
                    Output::get().event("host",
                                        trf("web: the page at %s stopped reading: dropped", from.c_str()),
                                        {{"command", "web"}, {"text", "dropped"}, {"remote", from}});
            });
    });
    // Reads: the tree and a node's data rows, through the runner's loop, shown on the pages only.
    server.Post("/api/describe", [this](const httplib::Request&, httplib::Response& res) {
        if (stationOnly(res)) return;
        queue("describe", true);
        answer(res, 202, "describe");
    });
    server.Post("/api/fill", [this](const httplib::Request& req, httplib::Response& res) {
        if (stationOnly(res)) return;
        // The text becomes part of a command line, so only digits, commas and minus signs pass; a
        // space could add a further word to the command.
        std::string node = req.get_param_value("node");
        if (node.empty() || node.find_first_not_of("0123456789,-") != std::string::npos) {
            answer(res, 400, "fill needs node=D,A,P,...");
            return;
        }
        queue("fill " + node, true);
        answer(res, 202, "fill " + node);
    });
    server.Post("/api/control", [this](const httplib::Request& req, httplib::Response& res) {
        if (stationOnly(res)) return;
        std::string tma = req.get_param_value("tma"), cmd = req.get_param_value("cmd"),
                    ref = req.get_param_value("ref");
        unsigned a, b, c;
        char tail;
        // The trailing %c detects leftovers: "1:2:3" converts three items and is accepted,
        // "1:2:3x" converts four and is not.
        bool wellFormed =
            std::sscanf(tma.c_str(), "%u:%u:%u%c", &a, &b, &c, &tail) == 3 && (cmd == "on" || cmd == "off") &&
            (ref.empty() || ref.find_first_not_of("0123456789") == std::string::npos) && ref.size() <= 10;
        // Malformed input is named only as "(malformed)", so arbitrary text from a request does
        // not reach the log. The permission check comes before the 400: a caller who may not
        // change anything gets the refusal, whatever the form of the request.
        std::string what = "control " + (wellFormed ? tma + " " + cmd : std::string("(malformed)"));
        if (!mayChange(req, res, what)) return;
        if (!wellFormed) {
            answer(res, 400, "control needs tma=A:B:C, cmd=on|off and ref=N (none: a new reference)");
            return;
        }
        // For example "control 1:2:3 on 7", or without the last word when no ref was given.
        std::string command = "control " + tma + " " + cmd + (ref.empty() ? "" : " " + ref);
        log(ref == "0" ? trf("%s without a reference", command.c_str()) : command, req);
        // Not quiet, so the outcome also shows on the bench host's own output. The 202 says only
        // that the request was accepted; the result follows as events.
        queue(command, false);
        answer(res, 202, command);
    });
    // A simulator's misbehaviour on purpose: the same line as `field D,A,P ACTION` at the prompt (a
    // simulator's own console: the ACTION alone, as on its standard input), carried out on the loop that owns
    // the device; the simulator's own `field` line (or the error) reaches the pages as events.
    server.Post("/api/field", [this](const httplib::Request& req, httplib::Response& res) {
        std::string text = req.get_param_value("line");
        unsigned d, a, p;
        int used = 0;
        // Line breaks and quotes are outside the permitted characters, so the text stays one line.
        // At the station's prompt %n must also leave something for the ACTION: "1,2,3 open" sets
        // used to 6 of 10 characters and passes, "1,2,3 " sets it to 6 of 6 and fails. If the
        // three numbers do not match, used stays 0.
        bool wellFormed =
            text.size() <= 120 &&
            text.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ "
                                   ",:+-.") == std::string::npos &&
            (simulator() ? text.find_first_not_of(' ') != std::string::npos
                         : std::sscanf(text.c_str(), "%u,%u,%u %n", &d, &a, &p, &used) == 3 && used > 0 &&
                               static_cast<size_t>(used) < text.size());
        std::string command = "field " + text;
        if (!mayChange(req, res, wellFormed ? command : std::string("field (malformed)"))) return;
        if (!wellFormed) {
            answer(res, 400, simulator() ? "field needs line=ACTION" : "field needs line=D,A,P ACTION");
            return;
        }
        log(command, req);
        queue(command, false);
        answer(res, 202, command);
    });
    // Handled on the server's thread without the queue, because RecordTap has its own lock; the
    // answer can therefore carry the real result, 200 or 409.
    server.Post("/api/record", [this](const httplib::Request& req, httplib::Response& res) {
        if (stationOnly(res)) return;
        std::string action = req.get_param_value("action");
        if (!mayChange(req, res, "record " + action)) return;
        std::string path, error;
        if (action == "start") {
            if (!record.start(&path, &error)) {
                log(trf("record: %s", error.c_str()), req);
                answer(res, 409, error);
                return;
            }
            log(trf("recording every packet to %s", path.c_str()), req);
            answer(res, 200, path);
        } else if (action == "stop") {
            bool was = record.stop();
            // Asked after the stop, since the path outlives the recorder.
            record.recording(&path);
            log(was ? trf("recording stopped: %s", path.c_str())
                    : tr("record stop: nothing was being recorded"),
                req);
            answer(res, was ? 200 : 409, path);
        } else {
            answer(res, 400, "record needs action=start|stop");
        }
    });
    // The path comes from RecordTap and never from the request, so a caller cannot choose which
    // file is read. The whole file is held in memory for the answer.
    server.Get("/api/record/file", [this](const httplib::Request&, httplib::Response& res) {
        std::string path;
        record.recording(&path);
        std::string bytes;
        if (path.empty() || !th::readFile(path, &bytes)) {
            answer(res, 404, "nothing recorded yet");
            return;
        }
        res.set_content(bytes, "application/octet-stream");
        res.set_header("Content-Disposition", "attachment; filename=\"" + path + "\"");
    });
}

WebConsole::WebConsole() : impl_(std::make_unique<Impl>()) {}

// The server thread uses Impl, and destroying a joinable std::thread ends the process, so it is
// joined here if nobody called stop().
WebConsole::~WebConsole() {
    stop();
}

std::string WebConsole::url() const {
    return impl_->url;
}

bool WebConsole::start(const WebOptions& options, std::string* error) {
    Impl& m = *impl_;
    m.options = options;
    std::string listen = options.listen;
    // The last colon separates the port, which keeps IPv6 addresses whole: "[::1]:8080" gives
    // "[::1]" and "8080", and the brackets are then removed. A plain "8080" listens on 127.0.0.1.
    size_t colon = listen.rfind(':');
    m.host = colon == std::string::npos ? "127.0.0.1" : listen.substr(0, colon);
    std::string portText = colon == std::string::npos ? listen : listen.substr(colon + 1);
    if (m.host.size() > 2 && m.host.front() == '[' && m.host.back() == ']')
        m.host = m.host.substr(1, m.host.size() - 2);
    // The length and digit tests come before std::stoi, which would throw on other text. "70000"
    // passes them and fails the range; ":8080" fails for its empty host. Port 0 is allowed and
    // means any free port.
    if (portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string::npos || std::stoi(portText) > 65535 ||
        m.host.empty()) {
        *error =
            trf("--web takes [ADDR:]PORT (for example 8080 or 127.0.0.1:8080), not \"%s\"", listen.c_str());
        return false;
    }
    m.port = std::stoi(portText);
    m.anyHost = m.host == "0.0.0.0" || m.host == "::";
    bool madeUp = options.token.empty();
    m.token = madeUp ? madeUpToken() : options.token;
    m.routes();
    // Request bodies are limited to 65536 bytes; the page's requests are short form fields.
    m.server.set_payload_max_length(1 << 16);
    if (m.port == 0) {
        // The port actually obtained replaces the 0, because both the link and the Host check need
        // the real number.
        m.port = m.server.bind_to_any_port(m.host);
        if (m.port <= 0) {
            *error = trf("--web %s: cannot listen on %s", listen.c_str(), m.host.c_str());
            return false;
        }
    } else if (!m.server.bind_to_port(m.host, m.port)) {
        *error =
            trf("--web %s: cannot listen there (in use, or not an address of this computer)", listen.c_str());
        return false;
    }
    std::string shownHost = m.host.find(':') != std::string::npos ? "[" + m.host + "]" : m.host;
    m.url = "http://" + shownHost + ":" + std::to_string(m.port) + "/";
    // Binding has succeeded by now, so failures were returned to the caller directly and left no
    // listener or thread behind. The listener is set before serving starts, so the hub gathers
    // state from the first page on.
    Output::get().setListener(
        [this](const std::string& kind, const std::string& json) { impl_->hub.publish(kind, json); });
    m.thread = std::thread([this] { impl_->server.listen_after_bind(); });
    std::string said = options.readOnly ? tr("read-only: it shows everything and sends nothing")
                       : madeUp         ? tr("changes need the token it carries")
                                        : tr("changes need the --web-token (open it with ?token=...)");
    // A made-up token goes into the link, as the operator has no other way to learn it. One given
    // by option is not repeated, and a read-only console has no use for one.
    std::string link = m.url + (madeUp && !options.readOnly ? "?token=" + m.token : "");
    Output::get().event("host", trf("web console at %s (%s)", link.c_str(), said.c_str()),
                        {{"command", "web"}, {"text", "console"}, {"url", link}});
    return true;
}

void WebConsole::attach(Runner& runner) {
    // The runner is held by reference and its step hook points back here, so both objects must
    // live for as long as the loop runs.
    impl_->execute = [&runner](const std::string& command, bool* quit, std::string* error) {
        return runner.execute(command, quit, error);
    };
    impl_->summary = [&runner] { runner.showSummary(); };
    runner.setStepHook([this] { impl_->step(); });
}

void WebConsole::attach(std::function<bool(const std::string& line, std::string* error)> act) {
    // There is no quit and no summary in this form. The prefix on the error tells the reader which
    // request failed.
    impl_->execute = [act](const std::string& command, bool*, std::string* error) {
        if (act(command, error)) return true;
        *error = "field: " + *error;
        return false;
    };
}

// Does nothing until an executor is attached, so a loop may call it from its first pass.
void WebConsole::step() {
    if (impl_->execute) impl_->step();
}

// Valid only after start(), as timesShown is still at its default before. The pointers belong to
// the console, which must outlive the run; a second call returns the same taps.
std::vector<RunTap*> WebConsole::taps() {
    std::vector<RunTap*> out{&impl_->record};
    if (!impl_->options.timesShown) {
        if (!impl_->times) impl_->times = std::make_unique<QuietTimeView>();
        out.push_back(impl_->times.get());
    }
    return out;
}

// Does nothing if the server thread never started or is already joined, so calling it twice is
// harmless. `stopping` is set before anything else so that the streams end themselves and do not
// report their pages as dropped. The listener, which points to this object, is removed once no
// server thread remains, and a running recording is closed last.
void WebConsole::stop() {
    Impl& m = *impl_;
    if (!m.thread.joinable()) return;
    m.stopping = true;
    m.hub.wakeAll();
    m.server.stop();
    m.thread.join();
    Output::get().setListener(nullptr);
    m.record.stop();
}

} // namespace tmhost
