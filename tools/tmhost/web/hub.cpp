/*
 * Fans events out to the open pages and keeps enough of them to bring a new page up to date.
 * publish() first files an event in the kept state, then appends it to each client's queue; take()
 * empties that queue on the client's stream thread. A client marked needsState gets no queue
 * entries, as its next take() sends the whole kept state instead. One mutex covers state and
 * queues together, which is what keeps the handover from one to the other free of gaps and
 * repeats.
 */
#include "hub.h"

#include <chrono>

namespace tmhost {

// From {"port":3,"tma":"1:2:3"}, "port" gives 3 and "tma" gives 1:2:3 without its quotes.
std::string jsonField(const std::string& json, const std::string& name) {
    // The objects are the bench host's own: a key in quotes followed by a colon is never inside a
    // string (quotes there are escaped), and the top-level fields come before any nested ones.
    std::string key = "\"" + name + "\":";
    size_t at = json.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    if (at < json.size() && json[at] == '"') {
        std::string out;
        for (size_t i = at + 1; i < json.size() && json[i] != '"'; ++i) {
            // Drops the backslash and keeps the character after it, so an escaped quote does not
            // end the value. Other escapes are not translated (\n becomes n), which is enough for
            // comparing and building keys.
            if (json[i] == '\\' && i + 1 < json.size()) ++i;
            out += json[i];
        }
        return out;
    }
    size_t end = json.find_first_of(",}]", at);
    return json.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

namespace {

// The oldest entries go first; after the call the queue holds at most `limit`.
void bounded(std::deque<std::string>& q, const std::string& json, size_t limit) {
    q.push_back(json);
    while (q.size() > limit)
        q.pop_front();
}

// The blank line ends the event, so the JSON must not contain raw line breaks.
std::string sse(const std::string& json) {
    return "data: " + json + "\n\n";
}

} // namespace

// Files an event in one of three ways: by key, where only the latest counts; among the setup
// lines, where the first 200 stay; or in a bounded list of recent ones. Other kinds are not kept,
// though open pages still receive them. The caller holds mutex_.
void EventHub::keep(const std::string& kind, const std::string& json) {
    std::string key;
    std::string port = jsonField(json, "port");
    // The key decides what replaces what: a new value overwrites the earlier one of the same tma
    // and kind. A tree line is identified by its text up to the first semicolon, so "a;b" replaces
    // "a;c".
    if (kind == "value")
        key = "value|" + jsonField(json, "tma") + "|" + jsonField(json, "kind");
    else if (kind == "link" || kind == "summary")
        key = kind + "|" + port;
    else if (kind == "subscribe")
        key = "subscribe|" + jsonField(json, "addr") + "|" + jsonField(json, "class") + "|" +
              jsonField(json, "count");
    else if (kind == "tree")
        key = "tree|" + port + "|" + jsonField(json, "line").substr(0, jsonField(json, "line").find(';'));
    else if (kind == "time-summary")
        key = "time-summary|" + port + "|" + jsonField(json, "device");
    if (!key.empty()) {
        auto it = latest_.find(key);
        if (it == latest_.end()) {
            // Bounded by what the station configures; a flood of new keys (a corrupt field) stops here.
            if (latest_.size() >= 20000) return;
            // latestOrder_ and latest_ gain a key together and never lose one; stateText() relies
            // on this when it calls at(). A later update keeps the key's first position.
            latestOrder_.push_back(key);
            latest_.emplace(key, json);
        } else {
            it->second = json;
        }
        return;
    }
    if (kind == "host" && jsonField(json, "command") != "web") {
        if (setup_.size() < 200) setup_.push_back(json);
    } else if (kind == "time") {
        bounded(times_, json, limits_.timeEvents);
    } else if (kind == "data") {
        bounded(data_, json, limits_.dataEvents);
    } else if (kind == "command" || kind == "result" || kind == "outcome" || kind == "watch" ||
               kind == "host") {
        bounded(controls_, json, limits_.controlEvents);
    } else if (kind == "message" || kind == "trace" || kind == "field" || kind == "error") {
        bounded(log_, json, limits_.logEvents);
    }
}

// The state is updated before the clients are looked at, so one that is skipped or overflows here
// finds this event in its state, if the kind is kept.
void EventHub::publish(const std::string& kind, const std::string& json) {
    std::lock_guard<std::mutex> lock(mutex_);
    keep(kind, json);
    std::string text = sse(json);
    for (auto& [id, c] : clients_) {
        if (c.needsState) continue; // the state it gets next holds this event already
        // The queue is discarded as a whole. With 4000 events waiting, the new one makes 4001
        // skipped. The client then costs nothing more until it calls take().
        if (c.queue.size() >= limits_.queueEvents || c.bytes + text.size() > limits_.queueBytes) {
            c.skipped += c.queue.size() + 1;
            c.skippedToReport += c.queue.size() + 1;
            c.queue.clear();
            c.bytes = 0;
            c.needsState = true;
            continue;
        }
        c.queue.push_back(text);
        c.bytes += text.size();
    }
    changed_.notify_all();
}

std::string EventHub::stateText(uint64_t skipped) const {
    // Sized once: a page that keeps falling behind gets this text several times a second, and growing it
    // step by step leaves a trail of large freed blocks behind (Wine's heap keeps them).
    size_t size = 256;
    // The 8 is what sse() adds to each object: six characters before it and two line breaks after
    // it. The starting 256 leaves room for the two marker events.
    for (const std::string& j : setup_)
        size += j.size() + 8;
    for (const auto& [key, j] : latest_)
        size += j.size() + 8;
    for (const auto* q : {&times_, &data_, &controls_, &log_})
        for (const std::string& j : *q)
            size += j.size() + 8;
    std::string out;
    out.reserve(size);
    out += sse("{\"event\":\"state\",\"begin\":true,\"skipped\":" + std::to_string(skipped) + "}");
    for (const std::string& j : setup_)
        out += sse(j);
    // Follows the order of first arrival, not the map's alphabetical one.
    for (const std::string& key : latestOrder_)
        out += sse(latest_.at(key));
    // Each list is in order within itself, but the lists come one after another, so events of
    // different lists are not in the order they were published.
    for (const auto* q : {&times_, &data_, &controls_, &log_})
        for (const std::string& j : *q)
            out += sse(j);
    return out + sse("{\"event\":\"state\",\"begin\":false}");
}

// A new client starts with needsState set, so its first take() returns at once with the full
// state.
int EventHub::connect(const std::string& who) {
    std::lock_guard<std::mutex> lock(mutex_);
    int id = nextClient_++;
    clients_[id].who = who;
    return id;
}

void EventHub::disconnect(int client) {
    std::lock_guard<std::mutex> lock(mutex_);
    clients_.erase(client);
}

std::string EventHub::take(int client, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = clients_.find(client);
    if (it == clients_.end()) return "";
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        auto c = clients_.find(client);
        return c == clients_.end() || c->second.needsState || !c->second.queue.empty();
    });
    // The wait releases the lock, and disconnect() may have erased the client meanwhile, so the
    // earlier iterator must not be used again.
    it = clients_.find(client);
    if (it == clients_.end()) return "";
    Client& c = it->second;
    std::string out;
    // The state is built and needsState cleared under one lock, so the next published event goes
    // into the queue and is neither lost nor sent twice.
    if (c.needsState) {
        out = stateText(c.skipped);
        c.skipped = 0;
        c.needsState = false;
    }
    out.reserve(out.size() + c.bytes);
    for (const std::string& text : c.queue)
        out += text;
    c.queue.clear();
    c.bytes = 0;
    return out;
}

// Uses a counter of its own: take() resets `skipped` once the page has been told, while this one
// waits for the bench host's log.
uint64_t EventHub::fellBehind(int client) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = clients_.find(client);
    if (it == clients_.end()) return 0;
    uint64_t n = it->second.skippedToReport;
    it->second.skippedToReport = 0;
    return n;
}

void EventHub::wakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
}

size_t EventHub::clients() {
    std::lock_guard<std::mutex> lock(mutex_);
    return clients_.size();
}

// Counts the text as framed for sending, not the bare JSON.
size_t EventHub::queuedBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (auto& [id, c] : clients_)
        n += c.bytes;
    return n;
}

} // namespace tmhost
