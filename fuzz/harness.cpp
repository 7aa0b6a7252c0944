#include "harness.h"

#include "host/qvs.h"
#include "platform/posix/emu.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fz {

uint8_t Input::byte() {
    return at_ < size_ ? data_[at_++] : 0;
}
uint16_t Input::u16() {
    const uint16_t low = byte();
    return static_cast<uint16_t>(low | byte() << 8);
}
uint32_t Input::u32() {
    const uint32_t low = u16();
    return low | static_cast<uint32_t>(u16()) << 16;
}
th::Bytes Input::bytes(size_t count) {
    if (count > left()) count = left();
    th::Bytes out(data_ + at_, data_ + at_ + count);
    at_ += count;
    return out;
}
std::string Input::text(size_t most) {
    const size_t n = byte() % (most + 1);
    const th::Bytes raw = bytes(n);
    return std::string(raw.begin(), raw.end());
}

std::string Input::text16(size_t most) {
    const size_t n = u16() % (most + 1);
    const th::Bytes raw = bytes(n);
    return std::string(raw.begin(), raw.end());
}

namespace {

// The guards' signal handlers, installed by the first guarded call; ours runs in front of them and counts
// every fault that reaches a guard, then hands the signal on unchanged.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction guardHandlers[sizeof kSignals / sizeof kSignals[0]];
std::atomic<int> faults{0};

// Faults on purpose (armHostFaults).
std::atomic<unsigned> faultEvery{0}, faultTimes{0}, faultEntries{0}, faultsMade{0};

// Not instrumented, so that the sanitizers let the access reach the processor.
__attribute__((noinline, optnone, no_sanitize("address", "undefined"))) int readLowAddress() {
    volatile uintptr_t address = 0x34;
    return *reinterpret_cast<volatile int*>(address);
}

void faultOnPurpose() {
    const unsigned every = faultEvery.load();
    if (!every || faultsMade.load() >= faultTimes.load()) return;
    if (faultEntries.fetch_add(1) % every != every - 1) return;
    faultsMade.fetch_add(1);
    readLowAddress();
}

void countFault(int sig, siginfo_t* info, void* context) {
    if (info && info->si_code > 0) faults.fetch_add(1);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        if (kSignals[i] != sig) continue;
        const struct sigaction& next = guardHandlers[i];
        if ((next.sa_flags & SA_SIGINFO) && next.sa_sigaction) {
            next.sa_sigaction(sig, info, context);
            return;
        }
        if (next.sa_handler != SIG_DFL && next.sa_handler != SIG_IGN) {
            next.sa_handler(sig);
            return;
        }
    }
    signal(sig, SIG_DFL);
}

} // namespace

void init() {
    static bool done = false;
    if (done) return;
    done = true;
    plGuard([](void*) {}, nullptr, nullptr); // installs the guards' handlers
    struct sigaction mine {};
    mine.sa_sigaction = countFault;
    mine.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&mine.sa_mask);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        sigaction(kSignals[i], &mine, &guardHandlers[i]);
    // Called first in every host entry, before the host builds anything a fault would leave behind.
    th::Host::get().onEntry = faultOnPurpose;
    // Under libFuzzer and the sanitizers a guard must still take a fault, and the watch must see it.
    PlFault fault{};
    if (plGuard([](void*) { readLowAddress(); }, nullptr, &fault) != 0 || fault.address != 0x34 ||
        faults.exchange(0) != 1) {
        std::fprintf(stderr, "fuzz: the fault guards or their watch do not work here\n");
        std::abort();
    }
}

void freshHost(bool english) {
    th::Host& host = th::Host::get();
    host.reset();
    armHostFaults(0, 0);
    qvsIF_LANG = english ? 1 : 0;
    if (host.start() != 0) {
        std::fprintf(stderr, "fuzz: the host table was refused\n");
        std::abort();
    }
}

void checkNoFault(const char* where) {
    if (faults.load() == 0) return;
    std::fprintf(stderr, "fuzz: a guard caught a fault (%s); errors so far:\n%s\n", where,
                 th::Host::get().errors().c_str());
    std::abort();
}

void forgetFaults() {
    faults.store(0);
}

void armHostFaults(unsigned every, unsigned times) {
    faultEvery.store(0);
    faultEntries.store(0);
    faultsMade.store(0);
    faultTimes.store(times);
    faultEvery.store(every);
}

unsigned faultsOnPurpose() {
    return faultsMade.load();
}

void checkFaultsOnPurpose(const char* where) {
    const unsigned made = faultsMade.load();
    armHostFaults(0, 0);
    if (faults.load() != int(made)) {
        std::fprintf(stderr,
                     "fuzz: guards caught %d faults, %u of them on purpose (%s); errors so far:\n%s\n",
                     faults.load(), made, where, th::Host::get().errors().c_str());
        std::abort();
    }
    faults.store(0);
}

unsigned runWorker(QvsThreadRoutine routine, void* device, PlHandle stop,
                   const std::vector<uint32_t>& waits) {
    for (uint32_t result : waits)
        if (!emuEndWait(stop, result)) {
            std::fprintf(stderr, "fuzz: a worker's stop handle is no event\n");
            std::abort();
        }
    emuEndWait(stop, PL_WAIT_OBJECT_0);
    const unsigned code = routine(device);
    // A routine that ended early leaves waits told to end: they must not reach the next run.
    for (size_t i = 0; i <= waits.size() && plWait(stop, 0) != PL_WAIT_TIMEOUT; ++i) {
    }
    return code;
}

void show(th::Port* port) {
    static const bool enabled = std::getenv("RQB_FUZZ_SHOW") != nullptr;
    if (!enabled) return;
    th::Host& host = th::Host::get();
    for (const th::TraceRec& t : host.traces())
        std::fprintf(stderr, "trace %d %s [%zu bytes]\n", t.direction, t.text.c_str(), t.frame.size());
    for (const th::ValueRec& v : host.values())
        std::fprintf(stderr, "value %u:%u:%u kind %u q %u\n", v.value.tmaA, v.value.tmaB, v.value.tmaC,
                     v.value.kind, v.value.quality);
    if (port) {
        std::fprintf(stderr, "frames sent %zu, results %zu, user data %zu\n", port->frames().size(),
                     port->results().size(), port->userData().size());
        for (const th::Bytes& u : port->userData())
            std::fprintf(stderr, "user data type %u length %u\n", u.size() > 0 ? u[0] : 0,
                         u.size() > 1 ? u[1] : 0);
    }
    std::fprintf(stderr, "errors:\n%s\ninfos:\n%s\ndebugs:\n%s\n", host.errors().c_str(),
                 host.infos().c_str(), host.debugs().c_str());
}

} // namespace fz

// The fuzz host's thread start: the thread it hands back has ended already (a signalled event stands for
// it, which every wait finds signalled). Workers thus never run on threads of their own; a target runs
// their routines on its own thread (runWorker), so that each input replays alike, and no thread start
// slows the inputs down.
extern "C" QVS_API uintptr_t HOST_QVS_CC qvsBeginThread(void*, unsigned, QvsThreadRoutine routine, void*,
                                                        unsigned, unsigned* threadId, const char*) {
    if (!routine) return 0;
    if (threadId) *threadId = 0x2000;
    return reinterpret_cast<uintptr_t>(plCreateEvent(1, 1));
}
