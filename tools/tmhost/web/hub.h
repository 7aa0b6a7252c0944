// The web console's event hub: the bench host's own event objects (the same as --json writes), fanned
// out to every open page. Publishing never waits for a page: each has a bounded queue, and one that
// falls behind loses its queue and gets the latest state instead (the last value of each object, the
// station, the recent log) with a word that it fell behind.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tmhost {

class EventHub {
  public:
    struct Limits {
        size_t queueEvents = 4000;    // per page, before it counts as behind
        size_t queueBytes = 2u << 20; // per page
        size_t logEvents = 600;       // messages, traces, field lines kept for a new page
        size_t timeEvents = 1200;     // time packets kept for the charts
        size_t controlEvents = 300;   // commands, results, watchdogs, web requests
        size_t dataEvents = 400;      // node data rows
    };
    EventHub() = default;
    explicit EventHub(const Limits& limits) : limits_(limits) {}

    // One event object (a JSON text) of kind `kind`; any thread, under the output's lock.
    void publish(const std::string& kind, const std::string& json);

    int connect(const std::string& who);
    void disconnect(int client);
    // What is there for the client, as server-sent event text, waiting at most timeoutMs: the state
    // first for a new client or one that fell behind, then every event in turn. Empty: nothing came.
    std::string take(int client, int timeoutMs);
    // A client that fell behind since the last call, with how many events it missed (0: none).
    uint64_t fellBehind(int client);
    void wakeAll();

    size_t clients();
    size_t queuedBytes(); // all clients' queues together

  private:
    struct Client {
        std::string who;
        std::deque<std::string> queue;
        size_t bytes = 0;
        bool needsState = true;
        uint64_t skipped = 0, skippedToReport = 0;
    };
    void keep(const std::string& kind, const std::string& json);
    std::string stateText(uint64_t skipped) const; // under mutex_

    Limits limits_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, Client> clients_;
    int nextClient_ = 1;
    // The state a new page starts from; every piece bounded.
    std::vector<std::string> setup_;            // attach lines, clock notes: a handful per port
    std::map<std::string, std::string> latest_; // link, subscription, summary, value, tree line by key
    std::vector<std::string> latestOrder_;      // keys in the order they first came
    std::deque<std::string> log_, times_, controls_, data_;
};

// The text of a top-level string or number field of an event object ("" if absent).
std::string jsonField(const std::string& json, const std::string& name);

} // namespace tmhost
