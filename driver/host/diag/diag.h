// Messages, traces, device type names, address texts and fault reports.
#pragma once

#include "host/channel/channel.h"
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
// The same for a text whose length (strlen) the caller knows.
void ktTraceText(PortBase* base, const DevAddr* addr, int sent, const uint8_t* frame, uint32_t length,
                 const char* text, size_t textLength);

const char* ktTypeName(const DevAddr* addr);
enum { KT_ADDR_TEXT_SIZE = 38 };
// "(D%08X:A%d:P%d)" from the first three words (a DevAddr or a PortTarget).
char* ktAddrText(const void* dap, char* buffer);

// Reports a fault caught by the named guard; the guard then abandons its operation.
void ktExceptionFilter(const char* guardName, const PlFault* fault);
