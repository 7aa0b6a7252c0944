// The RQ-BUS frame: FA CE, sender id, N, type, COT, payload, check word.
#include "rqbus/link/bus_senders.h"
#include "rqbus/link/rqb_link.h"

#include "host/diag/fast_format.h"
#include "host/diag/guard.h"
#include "host/qvs.h"

#include <atomic>
#include <new>
#include <string.h>

namespace {
enum : uint32_t {
    kHeader = RQB_FRAME_HEADER,
    kCheck = 4,
    kFrameBuffer = kHeader + RQB_FRAME_MAX_PAYLOAD + kCheck, // 269
};

void putLe32(uint8_t* at, uint32_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
    at[2] = (uint8_t)(value >> 16);
    at[3] = (uint8_t)(value >> 24);
}

uint32_t getLe32(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

// "(N=%u,COT=%u) %s -", the frame's bytes going with it, from two tables: "(N=<n>,COT=" by the frame's
// number and "<cot>) " by its cause, each piece a whole block copied in one move, its length in its last
// byte; what runs past a piece is covered by the next.
template <size_t Size> struct Piece {
    char text[Size - 1];
    uint8_t length;
};
template <size_t Size> struct Pieces { Piece<Size> of[256]; };
// prefix, the byte's "%u", suffix
template <size_t Size> constexpr Pieces<Size> pieces(const char* prefix, const char* suffix) {
    Pieces<Size> t{};
    for (int i = 0; i < 256; ++i) {
        Piece<Size>& e = t.of[i];
        int n = 0;
        for (const char* c = prefix; *c; ++c)
            e.text[n++] = *c;
        n += ktByteDigits(e.text + n, (unsigned)i);
        for (const char* c = suffix; *c; ++c)
            e.text[n++] = *c;
        e.length = (uint8_t)n;
    }
    return t;
}
constexpr Pieces<16> kNumberPieces = pieces<16>("(N=", ",COT="); // at most 11 characters
constexpr Pieces<8> kCausePieces = pieces<8>("", ") ");          // at most 5
static_assert(kNumberPieces.of[255].length == 11 && kCausePieces.of[255].length == 5);

__attribute__((always_inline)) inline void frameText(char* text, const uint8_t* frame) {
    char* out = text;
    const Piece<16>& number = kNumberPieces.of[frame[6]];
    memcpy(out, &number, sizeof number);
    out += number.length;
    const Piece<8>& cause = kCausePieces.of[frame[8]];
    memcpy(out, &cause, sizeof cause);
    out += cause.length;
    out = rqbPutTypeName(out, frame[7]);
    static constexpr char kDash[4] = " -";
    memcpy(out, kDash, sizeof kDash);
}

void traceFrame(RqbLink* dev, int sent, const uint8_t* frame, uint32_t length) {
    char text[64];
    frameText(text, frame);
    ktTraceShown(dev->port, &dev->addr, sent, frame, length, text);
}

// The steps of a received frame, which share one guard; a fault is reported as the guard of its step
// would report it (a fault of the sender list or of the frame's trace ends only that step, one of the
// frame's last item trace ends the frame as the handler ends it).
enum class Step : uint8_t { Frame, Sender, Check, Trace };
// Where the steps go on after a fault ended one of them.
enum class Resume : uint8_t { Sender, Check, Crc, Dispatch };

// One received frame, as its steps and the guard's fault path share it: one record, so the guarded
// routine gets a single pointer and the fault path finds everything in memory.
struct Reception {
    RqbLink* dev;
    const uint8_t* frame;
    uint32_t length;
    uint32_t seconds;
    int result;
    Step step;
    Resume resume;
    uint8_t lastTrace; // the tracer's lastCall
    KtTracer tracer;
};

// The step goes to memory before what it names: the fault path decides by it.
inline void enter(Reception& r, Step s) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    r.step = s;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Inline in each of its two entries: the port's guard's and a guard of the frame's own.
__attribute__((always_inline)) inline void steps(Reception& r) {
    RqbLink* const dev = r.dev;
    const uint8_t* const frame = r.frame;
    const uint32_t length = r.length;
    switch (r.resume) {
    case Resume::Sender: {
        // Entered before the check, so senders with a wrong password still show in the device list. The
        // lock is held exactly while the step is Sender; the message comes after it is released.
        plLockEnter(&dev->tableLock);
        enter(r, Step::Sender);
        const uint16_t slot = rqbEnterSender(dev, frame, r.seconds);
        enter(r, Step::Frame);
        plLockLeave(&dev->tableLock);
        if (slot == RQB_NO_SENDER) ktDebugf(&dev->addr, "Too many RQ_BUS devices!\n");
    }
        [[fallthrough]];
    case Resume::Check:
        enter(r, Step::Check);
        r.tracer.take(dev->port, &dev->addr);
        enter(r, Step::Frame);
        [[fallthrough]];
    case Resume::Crc:
        if (dev->useCrc && rqbCheckWord(dev, frame, length - kCheck) != getLe32(frame + length - kCheck)) {
            ktTrace(dev->port, &dev->addr, 0, frame, length, "BAD CRC!");
            r.result = 1;
            return;
        }
        if (r.tracer.host) {
            char text[64];
            frameText(text, frame);
            enter(r, Step::Trace);
            r.tracer.call(text, frame, length);
            enter(r, Step::Frame);
        }
        [[fallthrough]];
    case Resume::Dispatch:
        r.result = dev->upper->dispatch(dev->upperContext, frame, length, r.seconds, r.tracer) ? 1 : 0;
    }
}

void runSteps(void* context) {
    steps(*static_cast<Reception*>(context));
}

} // namespace

uint32_t rqbCheckWord(const RqbLink* dev, const uint8_t* bytes, uint32_t length) {
    return qvsCrc32(bytes, length) ^ dev->passwCrc ^ RQB_CHECK_MASK;
}

int rqbSendFrame(RqbLink* dev, const uint8_t* payload, uint32_t length, uint8_t type, uint8_t cot) {
    if (!dev) return 0;
    if (length > RQB_FRAME_MAX_PAYLOAD) {
        ktErrorf(&dev->addr, "ktSend(): packet too long (%u)!\n", (unsigned)length);
        return 0;
    }
    if (length && !payload) return 0;
    uint8_t frame[kFrameBuffer];
    frame[0] = 0xFA;
    frame[1] = 0xCE;
    putLe32(frame + 2, 1); // this station
    frame[6] = (uint8_t)plAtomicAdd32(&dev->seq, 1);
    frame[7] = type;
    frame[8] = cot;
    if (length) memcpy(frame + kHeader, payload, length);
    putLe32(frame + kHeader + length, dev->useCrc ? rqbCheckWord(dev, frame, kHeader + length) : 0);
    const uint32_t total = length + RQB_FRAME_OVERHEAD;
    // Traced first, so a frame the port refuses still shows before ktSend's own message.
    traceFrame(dev, 1, frame, total);
    return ktSend(dev->port, frame, total);
}

namespace {
// The frame's record made (the receive time read first, as the frame's own); false: no frame to take.
bool begin(Reception& r, RqbLink* dev, const uint8_t* frame, uint32_t length) {
    uint16_t ms; // written by the host, not used
    const uint32_t seconds = uxtime_ms(&ms);
    if (!dev || !frame || length < RQB_FRAME_OVERHEAD) return false;
    r.dev = dev;
    r.frame = frame;
    r.length = length;
    r.seconds = seconds;
    r.result = 0;
    r.step = Step::Frame;
    r.resume = Resume::Sender;
    r.lastTrace = 0;
    r.tracer = KtTracer{}; // nothing traced until take() finds the port
    r.tracer.lastCall = &r.lastTrace;
    return true;
}

// A fault of the steps, reported as the guard of its step would report it. True: the steps go on where
// r.resume says; false: the frame ends with r.result.
bool recover(Reception& r, const PlFault* fault) {
    if (r.lastTrace) { // the handler's last act
        ktExceptionFilter("ktTrace", fault);
        r.result = 1;
        return false;
    }
    switch (r.step) {
    case Step::Sender:
        plLockLeave(&r.dev->tableLock);
        ktExceptionFilter("rqbDeviceGotPacket", fault);
        ktDebugf(&r.dev->addr, "Too many RQ_BUS devices!\n"); // nothing was entered
        r.resume = Resume::Check;
        break;
    case Step::Check: // a stale port: its traces end silently
        r.tracer.host = nullptr;
        r.resume = Resume::Crc;
        break;
    case Step::Trace:
        ktExceptionFilter("ktTrace", fault);
        r.resume = Resume::Dispatch;
        break;
    default:
        ktExceptionFilter("rqbGotPacket", fault);
        return false;
    }
    r.step = Step::Frame;
    return true;
}

// In the port's guard: the record lives in the port's, so the steps resume from it after a fault.
static_assert(sizeof(Reception) <= KT_RECEPTION_STATE && alignof(Reception) <= alignof(KtReception));
Reception& held(KtReception* reception) {
    return *std::launder(reinterpret_cast<Reception*>(reception->state));
}
int recoverHeld(KtReception* reception, const PlFault* fault) {
    Reception& r = held(reception);
    return recover(r, fault) ? KT_RECV_RESUME : r.result;
}
// Set while the steps run, and only then: the port's guard takes the faults of its own work too.
__attribute__((always_inline)) inline int runHeld(KtReception* reception) {
    reception->recover = recoverHeld;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    Reception& r = held(reception);
    steps(r);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    reception->recover = nullptr;
    return r.result;
}
int resumeHeld(KtReception* reception) {
    return runHeld(reception);
}
} // namespace

int rqbGotPacket(RqbLink* dev, const uint8_t* frame, uint32_t length) {
    Reception r;
    if (!begin(r, dev, frame, length)) return 0;
    for (;;) {
        PlFault fault;
        if (plGuard(runSteps, &r, &fault) || !recover(r, &fault)) return r.result;
    }
}

int rqbReceive(RqbLink* dev, const uint8_t* frame, uint32_t length, KtReception* reception) {
    Reception& r = *new (reception->state) Reception;
    if (!begin(r, dev, frame, length)) return 0;
    reception->resume = resumeHeld;
    return runHeld(reception);
}
