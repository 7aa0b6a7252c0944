#include "runner.h"

#include "display.h"
#include "output.h"

#include <chrono>
#include <thread>

namespace tmhost {

namespace {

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

} // namespace

std::string defaultDriverPath(const char* argv0) {
    std::string self = argv0 ? argv0 : "";
    size_t slash = self.rfind('/');
    std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    return dir + "/librqbdrv.so";
}

Runner::~Runner() {
    tearDown();
}

bool Runner::setUp(const Station& station, const std::string& driverPath, std::string* error) {
    if (!th::loadDriver(driverPath, error)) return false;
    th::Host& host = th::Host::get();
    host.reset();
    tscRefFollowRealTime(); // the precise clock runs on real time on the bench
    Output& out = Output::get();
    qvsRefSetSink([](int level, const char* text, void*) { showSink(level, text); }, nullptr);
    host.onTrace = showTrace;
    host.onValue = showValue;
    if (host.start() != 0) {
        *error = "the driver refused the host function table";
        return false;
    }
    for (const PortConfig& config : station.ports) {
        auto run = std::make_unique<PortRun>();
        run->config = config;
        run->port = std::make_unique<th::Port>(config.d, config.a, config.p, config.code);
        std::string name = pathText({int32_t(config.d), config.a, config.p});
        run->transport = makeTransport(config.transport, [name](const std::string& line) {
            Output::get().event("field", name + " " + line, {{"port", name}, {"text", line}});
        });
        if (!run->transport->open(error)) {
            *error = "port " + name + ": " + *error;
            return false;
        }
        Transport* transport = run->transport.get();
        run->port->onSend = [transport](const th::SendRec& s) {
            if (s.hasData && s.d != RQB_SEND_TMS && s.d != RQB_SEND_USERDATA) transport->send(s.data);
        };
        run->port->setLinkState(config.linkState);
        for (const ObjectSet& set : config.objects)
            host.configureObjects(set.objectClass, set.a, set.b, set.numbers);
        ports_.push_back(std::move(run));
    }
    for (auto& run : ports_) {
        for (const ConfigNode& device : run->config.devices) {
            run->nodes.push_back(std::make_unique<th::Node>(device.tag.c_str()));
            buildNode(*run->nodes.back(), device);
            int rc = run->port->attach(*run->nodes.back());
            out.event("host",
                      "attach " + device.tag + " to " + pathText(run->port->path()) + ": " +
                          std::to_string(rc),
                      {{"command", "attach"}, {"tag", device.tag}, {"result", std::to_string(rc), true}});
        }
    }
    for (auto& run : ports_)
        run->port->start();
    up_ = true;
    return true;
}

void Runner::drainRecords() {
    th::Host& host = th::Host::get();
    auto subs = host.subscriptions();
    for (; shownSubscriptions_ < subs.size(); ++shownSubscriptions_)
        showSubscription(subs[shownSubscriptions_]);
    auto messages = host.portMessages();
    for (; shownPortMessages_ < messages.size(); ++shownPortMessages_)
        showPortMessage(messages[shownPortMessages_]);
    for (auto& run : ports_) {
        auto results = run->port->results();
        for (; run->shownResults < results.size(); ++run->shownResults)
            showResult(results[run->shownResults]);
    }
}

void Runner::step() {
    int64_t now = monotonicMs();
    for (auto& run : ports_)
        for (const Bytes& packet : run->transport->poll(now))
            run->port->recv(packet);
    drainRecords();
}

void Runner::deliver(size_t index, const Bytes& packet) {
    if (index >= ports_.size()) return;
    ports_[index]->port->recv(packet);
    drainRecords();
}

void Runner::runFor(int milliseconds) {
    int64_t end = monotonicMs() + milliseconds;
    while (monotonicMs() < end) {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    step();
}

void Runner::tearDown() {
    if (!up_) return;
    up_ = false;
    for (auto& run : ports_)
        run->port->free();
    step();
    th::Host::get().onTrace = nullptr;
    th::Host::get().onValue = nullptr;
    qvsRefSetSink(nullptr, nullptr);
    ports_.clear();
}

} // namespace tmhost
