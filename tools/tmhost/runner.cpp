/*
 * Runs a station: setUp() loads the driver into the test host, opens each port's transport and
 * attaches the devices. From then on step() carries packets from the transports through received()
 * into the driver's ports, and what the driver sends comes back through onSend() to the transport.
 * Traces, values and subscriptions arrive through the host's callbacks, are shown and, but for
 * subscriptions, passed to the taps. Counters, pending commands and last values are shared by both
 * directions under mutex_. tearDown() frees the ports before it takes the callbacks away.
 */
#include "runner.h"

#include "bench_clock.h"
#include "display.h"
#include "driver_lang.h"
#include "lang.h"
#include "output.h"

#ifndef _WIN32
#include "platform/posix/emu.h"
#endif
#include "testhost/files.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace tmhost {

static_assert(kMaxPorts == size_t(th::kMaxPorts), "the station's limit is the test host's");

namespace {

constexpr uint8_t kModeControl = 2; // subscription modes of a control
constexpr uint8_t kModeAdditional = 4;

int64_t monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void buildNode(th::Node& node, const ConfigNode& config) {
    for (const auto& [key, value] : config.props)
        node.prop(key.c_str(), value);
    for (const ConfigNode& child : config.children)
        buildNode(node.child(child.tag.c_str()), child);
}

// Equal paths match too, so a port's own address is found as well as that of anything below it.
bool startsWith(const th::Path& path, const th::Path& prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// The driver names a tag it has no device for in an error message while attaching.
class AttachWatch {
  public:
    static void add(const char* text) {
        std::lock_guard<std::mutex> lock(mutex());
        // The limit is tested before the append: the last message goes in whole and may carry the
        // text past 65536 characters, and further errors are ignored until clear().
        if (seen().size() < 65536) seen() += text;
    }
    static void clear() {
        std::lock_guard<std::mutex> lock(mutex());
        seen().clear();
    }
    static bool has(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex());
        return seen().find(what) != std::string::npos;
    }

  private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::string& seen() {
        static std::string text;
        return text;
    }
};

// The clock the driver runs on, said at start where it is not the emulated machine's, and a token that
// does not grant the clock wherever it is asked for.
void showClock(bool decoding) {
    Output& out = Output::get();
    (void)decoding; // the emulated machine's clock needs no word
#if defined(_WIN32)
    if (decoding)
        out.event("host",
                  tr("the driver runs on the bench clock, set from each packet's capture time: decoding "
                     "never touches this PC's clock"),
                  {{"command", "clock"}, {"clock", "bench"}});
    else if (realClock())
        out.event("host",
                  tr("--allow-clock: time correction as the station configures it; the driver may set "
                     "this PC's clock"),
                  {{"command", "clock"}, {"clock", "allowed"}});
    else
        out.event("host",
                  tr("the driver runs on the bench clock: it starts at this PC's time, and time correction "
                     "moves it, never this PC's clock (--allow-clock for the PC's own)"),
                  {{"command", "clock"}, {"clock", "bench"}});
    if (realClock()) return;
#endif
    if (clockRights() == ClockRights::Refused)
        out.event("host",
                  tr("--clock-rights refused: the driver may not set the clock (an administrator without "
                     "the privilege to set it)"),
                  {{"command", "clock"}, {"clock", "refused"}});
    if (clockRights() == ClockRights::None)
        out.event("host",
                  tr("--clock-rights none: the driver runs as a user, not an administrator, and leaves time "
                     "correction off"),
                  {{"command", "clock"}, {"clock", "none"}});
}

} // namespace

// Built on the steady clock, so setting the PC's clock neither shortens nor stretches the silence
// and result timeouts. The value has no relation to a date; it serves for differences between two
// readings.
int64_t BenchClock::nowMs() const {
    return monotonicMs() + offsetMs_;
}

std::string defaultDriverPath(const char* argv0) {
    std::string self = argv0 ? argv0 : "";
#if defined(_WIN32)
    // Beside tmhost.exe, or in the folder above it, where the release archive keeps the driver (its
    // bench files are in bench-only\). The program's own file, not argv[0]: started from the PATH, that
    // has no folder.
    if (!th::programFile().empty()) self = th::programFile();
    size_t slash = self.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    std::string beside = dir + "\\rqbdrv.dll", above = dir + "\\..\\rqbdrv.dll";
    // When the DLL is in neither folder, the path beside the program is returned as well; the
    // caller gets a path, not a promise that the file exists.
    if (th::isFile(beside) || !th::isFile(above)) return beside;
    return above;
#else
    // "/opt/bench/tmhost" gives "/opt/bench/librqbdrv.so"; a bare "tmhost" has no slash and gives
    // "./librqbdrv.so", in the current folder.
    size_t slash = self.rfind('/');
    std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    return dir + "/librqbdrv.so";
#endif
}

Runner::~Runner() {
    tearDown();
}

// The order matters. Sink and callbacks are in place before the driver starts, so its first
// messages are seen. All ports exist, and the taps know them, before the first device attaches,
// because callbacks during an attach look their port up in ports_. The ports start only when every
// device has been tried.
bool Runner::setUp(const Station& station, const std::string& driverPath, std::string* error) {
    if (!th::loadDriver(driverPath, error)) return false;
    th::Host& host = th::Host::get();
    host.reset();
    host.keepRecords(false);
    setDriverLanguage(station.russianDriver, !decoding_);
    tscRefFollowRealTime(); // the precise clock runs on real time on the bench
    Output& out = Output::get();
    // This lambda captures nothing and gets a null user pointer, so it cannot reach the Runner;
    // error texts for the attach check travel through AttachWatch's static text instead.
    qvsRefSetSink(
        [](int level, const char* text, void*) {
            if (level == QVS_SINK_ERROR) AttachWatch::add(text);
            showSink(level, text);
        },
        nullptr);
    host.onTrace = [this](const th::TraceRec& t) { onTrace(t); };
    host.onValue = [this](const th::ValueRec& v) { onValue(v); };
    host.onSubscribe = [this](const th::SubscribeRec& s) { onSubscribe(s); };
    host.onPortMessage = [this](const th::PortMessageRec& m) {
        PortRun* run = portOf(m.addr);
        showPortMessage(m, run ? run->name : "");
    };
    // This has to succeed before host.start(): a driver started without the bench clock in front
    // of it would set this PC's clock.
    if (!attachBenchClock(error)) {
        *error = trf("the bench clock cannot be put in front of the driver (%s); it does not run, since it "
                     "would set this PC's clock (--allow-clock lets it)",
                     error->c_str());
        return false;
    }
    showClock(decoding_);
    if (host.start() != 0) {
        *error = tr("the driver refused the host function table");
        return false;
    }
    // Silence is counted from set-up, not from a first packet, so a device that never sends
    // anything is reported too.
    int64_t now = clock_.nowMs();
    for (const PortConfig& config : station.ports) {
        auto run = std::make_unique<PortRun>();
        run->config = config;
        run->port = std::make_unique<th::Port>(config.d, config.a, config.p, config.code);
        run->port->keepSends(false);
        run->index = ports_.size();
        run->name = pathText({int32_t(config.d), config.a, config.p});
        run->lastPacketMs = now;
        std::string name = run->name;
        run->transport = makeTransport(config.transport, [name](const Said& line) {
            Output::get().event("field", name + " " + line.shown, {{"text", line.english}}, name);
        });
        if (!run->transport->open(error)) {
            *error = trf("%s:%d: port %s: %s", station.file.c_str(), config.transport.line, name.c_str(),
                         error->c_str());
            // Within setUp() only a transport that does not open sets this, and the error text
            // then names the station file and the line of the transport.
            stationError_ = true;
            return false;
        }
        const Said warning = simSenderWarning(config.transport.kind, config.transport.attrs);
        if (!warning.english.empty()) {
            out.event("host",
                      trf("%s warning: %s (%s:%d)", name.c_str(), warning.shown.c_str(), station.file.c_str(),
                          config.transport.line),
                      {{"command", "warning"},
                       {"text", warning.english},
                       {"line", std::to_string(config.transport.line), true}},
                      name);
        }
        // The raw pointer outlives the move into ports_ below: the PortRun stays where it is on
        // the heap and only its owner changes.
        PortRun* self = run.get();
        run->port->onSend = [this, self](const th::SendRec& s) { onSend(*self, s); };
        run->port->setLinkState(config.linkState);
        out.event("link", trf("%s link %s", name.c_str(), linkText(config.linkState).c_str()),
                  {{"state", std::to_string(config.linkState), true}}, name);
        for (const ObjectSet& set : config.objects)
            host.configureObjects(set.objectClass, set.a, set.b, set.numbers);
        ports_.push_back(std::move(run));
    }
    std::vector<PortConfig> configs;
    std::vector<std::string> names;
    for (auto& run : ports_) {
        configs.push_back(run->config);
        names.push_back(run->name);
    }
    for (RunTap* tap : taps_)
        tap->ports(configs, names);
    for (auto& run : ports_) {
        for (const ConfigNode& device : run->config.devices) {
            run->nodes.push_back(std::make_unique<th::Node>(device.tag.c_str()));
            buildNode(*run->nodes.back(), device);
            // An unknown tag is recognised by the driver's error text, not by the result of
            // attach(): for a device tagged X the text must contain "(X): unknown tag". Clearing
            // first keeps an earlier device's error from counting against this one. If the
            // driver's wording changes, such a device would be reported as attached. An unknown
            // tag does not stop the set-up; it is counted in failedAttaches_ and the next device
            // is tried.
            AttachWatch::clear();
            int rc = run->port->attach(*run->nodes.back());
            bool unknown = AttachWatch::has("(" + device.tag + "): unknown tag");
            const Said line = unknown ? trBoth("%s attach %s: FAILED, the driver has no device of this tag",
                                               run->name.c_str(), device.tag.c_str())
                                      : trBoth("%s attach %s: %d", run->name.c_str(), device.tag.c_str(), rc);
            if (unknown) ++failedAttaches_;
            out.event(unknown ? "error" : "host", line.shown,
                      {{"command", "attach"},
                       {"text", line.english},
                       {"tag", device.tag},
                       {"line", std::to_string(device.line), true},
                       {"result", std::to_string(rc), true},
                       {"ok", unknown ? "false" : "true", true}},
                      run->name);
        }
    }
    for (auto& run : ports_)
        run->port->start();
    up_ = true;
    return true;
}

// Null when the address lies under no port; the callbacks then show the record with an empty port
// name.
Runner::PortRun* Runner::portOf(const th::Path& addr) {
    for (auto& run : ports_)
        if (startsWith(addr, run->port->path())) return run.get();
    return nullptr;
}

// Finds the port by the station's object sets, for records that are matched by object and not by
// address. The binary search needs each set's numbers in ascending order. If two ports list the
// same object, the first in station order is returned.
Runner::PortRun* Runner::portOfObject(uint16_t objectClass, uint32_t a, uint32_t b, uint32_t c) {
    for (auto& run : ports_)
        for (const ObjectSet& set : run->config.objects)
            if (set.objectClass == objectClass && set.a == a && set.b == b &&
                std::binary_search(set.numbers.begin(), set.numbers.end(), uint16_t(c)))
                return run.get();
    return nullptr;
}

// The record's d value selects one of three ways: user data is stored while a collection is on, up
// to 100000 entries; a result record settles a pending command; anything else with data is a frame
// for the transport.
void Runner::onSend(PortRun& run, const th::SendRec& s) {
    if (s.d == HOST_SEND_USERDATA) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (run.collecting && s.hasData && run.userData.size() < 100000) run.userData.push_back(s.data);
        return;
    }
    if (s.d == HOST_SEND_TMS) {
        if (!s.hasData || s.data.size() < sizeof(ResultRecord)) return;
        ResultRecord r;
        // Copied rather than cast, since the byte buffer promises no alignment for a ResultRecord;
        // the size check above keeps the copy inside the buffer.
        std::memcpy(&r, s.data.data(), sizeof r);
        Said outcome;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (Command& c : run.commands)
                if (c.ref == r.cmdRef && c.outcome.empty()) {
                    c.outcome = r.success ? "success" : "failure";
                    outcome = controlSaid(c.a, c.b, c.c, c.on);
                    break;
                }
        }
        showResult(r, run.name, outcome);
        return;
    }
    if (!s.hasData) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++run.framesOut;
    }
    // The taps get the frame before the transport does, so in a recording it stands ahead of any
    // answer it brings.
    for (RunTap* tap : taps_)
        tap->sent(run.index, s.data);
    run.transport->send(s.data);
}

void Runner::onTrace(const th::TraceRec& t) {
    PortRun* run = portOf(t.addr);
    // The mark is looked for in both the type name and the text, and one trace counts once even if
    // both carry it. A trace from outside every port is shown but not counted.
    if (run && (t.typeName == "BAD CRC!" || t.text.find("BAD CRC!") != std::string::npos)) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++run->badChecks;
    }
    showTrace(t, run ? run->name : "");
    for (RunTap* tap : taps_)
        tap->trace(t);
}

void Runner::onValue(const th::ValueRec& v) {
    // Clearing the lowest bit makes one kind of each even and odd pair: 4 and 5 both become 4. The
    // same mask is in the key of lastValues_, so the two kinds of a pair share one entry and the
    // newer value replaces the older.
    uint16_t cls = (v.value.kind & ~1u) == HOST_KIND_STATUS ? HOST_CLASS_STATUS : HOST_CLASS_ANALOG;
    PortRun* run = portOfObject(cls, v.value.tmaA, v.value.tmaB, v.value.tmaC);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastValues_[{v.value.tmaA, v.value.tmaB, v.value.tmaC, v.value.kind & ~1u}] = v;
        receivedObjects_.insert({cls, v.value.tmaA, v.value.tmaB, v.value.tmaC});
    }
    showValue(v, run ? run->name : "");
    for (RunTap* tap : taps_)
        tap->value(v);
}

void Runner::onSubscribe(const th::SubscribeRec& s) {
    PortRun* run = portOf(s.addr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The host delivers a command to the receiver record that subscribed the control.
        for (const SubscriptionEntry& e : s.entries)
            if (e.objectClass == HOST_CLASS_STATUS && (e.mode == kModeControl || e.mode == kModeAdditional)) {
                RqbSubscriber* subscriber = e.subscriber; // a packed field: copied, not bound
                uint32_t a = e.a, b = e.b, c = e.c;
                // A control subscribed again replaces its earlier entry, so the latest subscriber
                // is the one kept.
                controls_[{a, b, c}] = {subscriber, run, e.mode == kModeAdditional};
            }
    }
    showSubscription(s, run ? run->name : "");
}

// The taps are called on both sides of recv(): receiving() before the driver sees the packet,
// received() after, so a tap can tie what the driver reports in between to this packet.
void Runner::received(size_t index, const Bytes& packet) {
    PortRun& run = *ports_[index];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++run.framesIn;
        int64_t now = clock_.nowMs();
        if (run.silent) {
            run.silent = false;
            // The gap is worked out before lastPacketMs is overwritten: last packet at 10000, now
            // 75000, gives 65 s. event() runs here with mutex_ held, so nothing it calls may lock
            // mutex_ again.
            Output::get().event("watch",
                                trf("%s packets from %s again after %d s", run.name.c_str(),
                                    tr(run.transport->peer()).c_str(), int((now - run.lastPacketMs) / 1000)),
                                {{"what", "packets again"}, {"peer", run.transport->peer()}}, run.name);
        }
        run.lastPacketMs = now;
    }
    for (RunTap* tap : taps_)
        tap->receiving(index, packet);
    // Called without mutex_: the driver may answer from inside this call, and onSend(), onTrace()
    // and onValue() lock mutex_ themselves, which a std::mutex does not allow twice on one thread.
    run.port->recv(packet);
    for (RunTap* tap : taps_)
        tap->received(index);
}

void Runner::step() {
    // The built-in simulators keep their schedule by the bench host's clock, which `advance` moves.
    int64_t now = clock_.nowMs();
    for (size_t i = 0; i < ports_.size(); ++i)
        for (const Bytes& packet : ports_[i]->transport->poll(now))
            received(i, packet);
    watch();
    qvsRefSinkClear(); // shown as they came; the library would keep them for ever
    // The flag lets the hook run the loop itself, through step() or runFor(), without being
    // entered again from inside.
    if (stepHook_ && !inStepHook_) {
        inStepHook_ = true;
        stepHook_();
        inStepHook_ = false;
    }
}

void Runner::watch() {
    int64_t now = clock_.nowMs();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& run : ports_) {
        int silence = run->config.transport.silenceSeconds;
        // Zero or less turns the check off. With 30 s and a last packet at 5000, the message comes
        // at the first check from 35000 on, and once only, until received() clears silent.
        if (silence > 0 && !run->silent && now - run->lastPacketMs >= int64_t(silence) * 1000) {
            run->silent = true;
            Output::get().event("watch",
                                trf("%s no packet from %s for %d s", run->name.c_str(),
                                    tr(run->transport->peer()).c_str(),
                                    int((now - run->lastPacketMs) / 1000)),
                                {{"what", "no packet"},
                                 {"peer", run->transport->peer()},
                                 {"seconds", std::to_string((now - run->lastPacketMs) / 1000), true}},
                                run->name);
        }
        for (Command& c : run->commands) {
            // The message below says 20 s in fixed words, so it has to be changed together with
            // kResultTimeoutMs.
            if (!c.outcome.empty() || now - c.sentMs < kResultTimeoutMs) continue;
            Said reason;
            // The likeliest cause is tried first: a known lock-out, then a silent port. If
            // framesIn was 57 at the command and is still 57, nothing came since; at 58 the device
            // did send, but no confirmation. The lock-out text is built twice because the name of
            // the earlier command differs between the English and the shown form.
            if (!c.lockedBy.empty())
                reason = {trBoth("the lock-out of the earlier command %s", c.lockedBy.c_str()).english,
                          trBoth("the lock-out of the earlier command %s", c.lockedByShown.c_str()).shown};
            else if (run->framesIn == c.packetsAtSend)
                reason = trBoth("no answer from the device: no packet on the port since the command");
            else
                reason = trBoth("the device answered other traffic but did not confirm this control");
            // Setting the outcome makes this a single report: the next pass skips the command.
            c.outcome = "no result";
            Output::get().event("watch",
                                trf("%s no result for %s, cmdRef %u after 20 s: likely %s", run->name.c_str(),
                                    controlSaid(c.a, c.b, c.c, c.on).shown.c_str(), unsigned(c.ref),
                                    reason.shown.c_str()),
                                {{"what", "no result"},
                                 {"tma", tmaText(c.a, c.b, c.c)},
                                 {"on", c.on ? "true" : "false", true},
                                 {"cmdRef", std::to_string(c.ref), true},
                                 {"reason", reason.english}},
                                run->name);
        }
    }
}

// Hands one packet to the driver directly. No transport is polled, and neither watch() nor the
// step hook runs. An index beyond the ports is ignored.
void Runner::deliver(size_t index, const Bytes& packet) {
    if (index >= ports_.size()) return;
    received(index, packet);
    qvsRefSinkClear();
}

void Runner::runFor(int milliseconds) {
    // Measured on the steady clock and not on clock_, whose offset can be moved during the wait
    // and would cut it short. The step after the loop runs even for 0 ms, so each call does at
    // least one.
    int64_t end = monotonicMs() + milliseconds;
    while (monotonicMs() < end) {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    step();
}

// Clearing up_ first makes a second call, such as the destructor's after an explicit one, return
// at once. The callbacks stay until the ports are freed, so what the driver reports while it shuts
// down still reaches the taps. They must be gone before ports_ is cleared, since they look ports
// up there. The taps finish last, when no callback can bring them more.
void Runner::tearDown() {
    if (!up_) return;
    up_ = false;
    for (auto& run : ports_)
        run->port->free();
    // Packets that came meanwhile are not handed to ports freed already: the time view would count them.
    qvsRefSinkClear();
    th::Host& host = th::Host::get();
    host.onTrace = nullptr;
    host.onValue = nullptr;
    host.onSubscribe = nullptr;
    host.onPortMessage = nullptr;
    qvsRefSetSink(nullptr, nullptr);
    ports_.clear();
    for (RunTap* tap : taps_)
        tap->finish();
}

} // namespace tmhost
