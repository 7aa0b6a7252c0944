// What the suites read back from the test host, the same way in each: trace texts, what was said at a
// level, and a bounded wait for another thread's effect.
#pragma once

#include "testhost/testhost.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tc {

// A packed object address a:b:c.
constexpr uint32_t tma(uint32_t a, uint32_t b, uint32_t c) {
    return (a << 24) | (b << 16) | c;
}

inline std::vector<std::string> traceTexts(th::Host& host) {
    std::vector<std::string> texts;
    for (const th::TraceRec& t : host.traces())
        texts.push_back(t.text);
    return texts;
}

// Everything said at a level (0 error, 1 information, 2 debug): the port messages and the sink alike.
inline std::string said(th::Host& host, int level) {
    std::string text;
    for (const th::PortMessageRec& m : host.portMessages())
        if (m.level == level) text += m.text;
    text += level == 0 ? host.errors() : level == 1 ? host.infos() : host.debugs();
    return text;
}

// Bounded poll for an effect of another thread (a worker passes every 20 ms of real time).
template <class P> bool eventually(P done, int limitMs = 5000) {
    for (int i = 0; i < limitMs; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

} // namespace tc
