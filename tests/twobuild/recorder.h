// Everything the driver hands its host, as one text line per call, folded into a digest: the host
// function table's entries, each port's Send, the host library's message sinks, and what the host's own
// calls return. Pointers show as the order of their first appearance, so both builds write the same lines.
#pragma once

#include "testhost/testhost.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace twin {

class Recorder {
  public:
    static Recorder& get();

    // Puts the entries into the test host's table and the sinks in place; call before Host::start.
    void install();
    void watch(th::Port& port); // its Send calls are recorded
    // What dftEnumObjects answers: numbers first..last of the class under a:b.
    void configure(uint16_t objectClass, uint8_t a, uint8_t b, uint16_t first, uint16_t last);

    void beginOp(uint64_t op, const std::string& name);
    void endOp(); // the op's digest to the log
    void add(const std::string& line);

    uint64_t digest() const { return digest_; }
    uint64_t calls() const { return calls_; }
    uint64_t workerCalls();                  // calls made on threads other than the main one
    RqbSubscriber* subscriber(size_t index); // null when there are fewer
    size_t subscribers();

    FILE* log = nullptr;     // one line per op: number, digest, name
    uint64_t showOp = ~0ull; // the op whose calls are printed
    std::string pointerName(const void* p);

  private:
    Recorder() = default;
    uint64_t digest_ = 1469598103934665603ull;
    uint64_t opDigest_ = 0;
    uint64_t op_ = 0;
    std::string opName_;
    uint64_t calls_ = 0;
    uint64_t workerCalls_ = 0;
};

std::string hexOf(const uint8_t* bytes, size_t length);

} // namespace twin
