// Messages, traces, device type names, address texts and fault reports.
#pragma once

#include "host/channel/channel.h"
#include "host/dft/dft.h"
#include "host/qvs.h"

// Language of the texts produced now: the host's flag is read at each use, so a change takes effect at
// once (English when non-zero).
inline bool ktEnglish() {
    return qvsIF_LANG != 0;
}
inline const char* ktLang(const char* english, const char* russian) {
    return ktEnglish() ? english : russian;
}

int ktErrorf(const DevAddr* addr, const char* format, ...) __attribute__((format(printf, 2, 3)));
int ktMessagef(const DevAddr* addr, const char* format, ...) __attribute__((format(printf, 2, 3)));
int ktDebugf(const DevAddr* addr, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Shows a frame or a text in the host's trace of the node (addr null: the port's own).
void ktTrace(PortBase* base, const DevAddr* addr, int sent, const uint8_t* frame, uint32_t length,
             const char* text);
// The same with the text as the host is to see it: zero-terminated, " -" already added where frame bytes
// go with it, shorter than the trace area (512 bytes). The receive path builds its texts so.
void ktTraceShown(PortBase* base, const DevAddr* addr, int sent, const uint8_t* frame, uint32_t length,
                  const char* shown);

// Trace calls for a loop that holds a guard of its own around many of them (a guard per trace is most of
// what a short trace costs): the host's entry and the node's type name are taken once, in the loop's
// guard; call() then calls the host with no guard. A fault of a call is the loop's to report, as
// "ktTrace".
struct KtTracer {
    DftTraceFn host; // null: none
    const int32_t* node;
    const char* typeName;
    // Set by a loop whose guard, the innermost one where the holder ends, also stands for the guard of the
    // holder's last call: *lastCall is non-zero while callLast() runs, and a fault then is the loop's to
    // report as "ktTrace", ending the holder's work, of which nothing was left. Null: none does.
    uint8_t* lastCall;
    // False when the base is not a live port or the host has no trace entry: nothing is traced. Keeps
    // lastCall. Inline: every received frame takes one.
    inline bool take(PortBase* base, const DevAddr* addr);
    // A received text as ktTraceShown takes it.
    void call(const char* shown, const uint8_t* frame = nullptr, uint32_t length = 0) const {
        host(node, kReceived, shown, typeName, frame, length);
    }
    // call() of a text alone, as the holder's last act; lastCall is set.
    void callLast(const char* shown) const {
        // The mark goes to memory before the call and is taken back after it: the loop's fault path
        // decides by it.
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
        *lastCall = 1;
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
        host(node, kReceived, shown, typeName, nullptr, 0);
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
        *lastCall = 0;
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
    }
    enum : int { kReceived = 3 }; // the host's direction of a received frame or text
};

// Read for every frame traced: inline.
inline const char* ktTypeName(const DevAddr* addr) {
    const int32_t type = addr ? addr->w[3] : HOST_DEVTYPE_NONE;
    if ((uint32_t)type < KT_DEVICE_SLOTS) {
        const KtDeviceKind* kind = ktTypeNames.byCode[type];
        return ktLang(kind->nameEnglish, kind->nameRussian);
    }
    return type == HOST_DEVTYPE_NONE ? ktTypeNames.port : ktTypeNames.unknown;
}

inline bool KtTracer::take(PortBase* base, const DevAddr* addr) {
    host = nullptr;
    if (!ktBaseTagged(base)) return false;
    const DftTraceFn entry = ktDftTrace();
    if (!entry) return false;
    const DevAddr* at = addr ? addr : &base->addr;
    node = at->w;
    typeName = ktTypeName(at);
    host = entry;
    return true;
}

enum { KT_ADDR_TEXT_SIZE = 38 };
// "(D%08X:A%d:P%d)" from the first three words (a DevAddr or a PortTarget).
char* ktAddrText(const void* dap, char* buffer);

// Reports a fault caught by the named guard; the guard then abandons its operation.
void ktExceptionFilter(const char* guardName, const PlFault* fault);
