// `--web [ADDR:]PORT`: the commissioning console, a page served by the bench host itself. It shows the
// bench host's own events (the objects --json writes) pushed as server-sent events, and sends what the
// operator asks for (controls, field actions, recording) through the runner's loop, never from the
// server's threads.
#pragma once

#include "../tap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tmhost {

class Runner;

struct WebOptions {
    std::string listen; // [ADDR:]PORT; empty: no console
    std::string token;  // empty: one is made up and said at start
    bool readOnly = false;
    bool timesShown = false; // --time: the time events come anyway
    std::string lang;        // the page's language ("en", "ru"): the one chosen, also when --json keeps the
                             // bench host's own texts English; empty: the bench host's
    std::string
        simulator; // `tmhost simulate`'s own console: the device it plays; its page has the field only
};

// false: this build has no console (said in *error).
bool webAvailable(std::string* error);

class WebConsole {
  public:
    WebConsole();
    ~WebConsole();
    // Listens and starts serving; before the runner's setUp, so the page sees the station come up.
    bool start(const WebOptions& options, std::string* error);
    // The runner whose loop carries out the page's requests; before its setUp.
    void attach(Runner& runner);
    // A stand-alone simulator's console: `act` carries out one field action's line (said as the simulator's
    // own `field` event); the simulator's loop calls step() at every pass.
    void attach(std::function<bool(const std::string& line, std::string* error)> act);
    void step();
    void stop();
    std::string url() const;

    // What the console attaches to the run: its recorder, and its time view when --time shows none.
    std::vector<RunTap*> taps();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

} // namespace tmhost
