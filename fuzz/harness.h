// Shared pieces of the fuzz targets: an input reader, the host set-up, and a watch on the fault guards.
#pragma once

#include "host/qvs.h"
#include "testhost/testhost.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fz {

// Reads an input front to back; past its end every read gives zeros and empty texts.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    size_t left() const { return size_ - at_; }
    uint8_t byte();
    uint16_t u16();
    uint32_t u32();
    th::Bytes bytes(size_t count);   // up to count bytes, fewer at the end
    std::string text(size_t most);   // a length byte (taken modulo most + 1), then that many characters
    std::string text16(size_t most); // the same with a 16-bit length

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Once per process: the fault watch over the guards. Then per input: a fresh host with its table accepted,
// the language chosen by `english`.
void init();
void freshHost(bool english);

// The fuzz host never faults on purpose, so any fault a guard catches is a defect of the driver: abort so
// that libFuzzer keeps the input. `where` names the step for the report.
void checkNoFault(const char* where);
// Forgets the faults caught so far: for a step whose guard is meant to drop a fault silently.
void forgetFaults();

// Faults of the host on purpose: from now on every `every`-th host entry called (the function table's and
// the ports' send routines) faults, `times` times at most; (0, 0) or freshHost disarms. faultsOnPurpose()
// counts the faults so far since armed.
void armHostFaults(unsigned every, unsigned times);
unsigned faultsOnPurpose();
// The faults the guards caught must be exactly those on purpose (a defect of the driver aborts as in
// checkNoFault); then both counts start again from zero, the host disarmed.
void checkFaultsOnPurpose(const char* where);

// A worker's routine, run here on this thread as its own thread runs it: its waits for the stop event end
// at once, one after the other, with `waits` (PL_WAIT_TIMEOUT: the interval is over; PL_WAIT_FAILED), and
// then with PL_WAIT_OBJECT_0 (told to stop), so that each input replays alike. Returns its exit code.
unsigned runWorker(QvsThreadRoutine routine, void* device, PlHandle stop, const std::vector<uint32_t>& waits);

// With RQB_FUZZ_SHOW set: prints what the host received (traces, values, messages), for working on seeds.
void show(th::Port* port);

} // namespace fz
