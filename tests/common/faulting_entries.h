// Host routines that fault when told to: function table entries, and a send routine in front of the test
// host's own that faults for the kinds of send chosen. Shared by the tests of the linked driver and of
// rqbdrv.dll, which see the host's records only.
#pragma once

#include "common/faulting.h"
#include "host/abi.h"

#include <atomic>
#include <cstdint>

namespace tf {

// Calls of the faulting routines so far (each counts itself before it faults).
inline std::atomic<int> faultCalls{0};
FAULTING inline int fault() {
    faultCalls.fetch_add(1);
    volatile uintptr_t address = 0x34; // no process maps it; hidden from the optimiser
    return *reinterpret_cast<volatile int*>(address);
}

enum SendKind : unsigned { kFrame = 1, kNotify = 2, kTmsRecord = 4, kLinkState = 8, kUserData = 16 };
inline std::atomic<unsigned> faultingSends{0};
inline PortSendFn realSend = nullptr;

inline int32_t HOST_SEND_CC switchableSend(uint32_t d, uint32_t a, uint32_t p, uint8_t code, const void* data,
                                           uint32_t length, uint32_t limit) {
    const unsigned kind = d == HOST_SEND_TMS        ? (data ? kTmsRecord : kLinkState)
                          : d == HOST_SEND_USERDATA ? kUserData
                          : data                    ? kFrame
                                                    : kNotify;
    if (faultingSends.load() & kind) return fault();
    return realSend(d, a, p, code, data, length, limit);
}

inline int HOST_DFT_CC faultingTrace(const int32_t*, int, const char*, const char*, const uint8_t*,
                                     uint32_t) {
    return fault();
}
inline int HOST_DFT_CC faultingPutValue(const ValueRecord*, const ValueTime*, uint16_t, RqbSubscriber*) {
    return fault();
}
inline int HOST_DFT_CC faultingPortMessage(const int32_t*, int, const char*) {
    return fault();
}
inline uint8_t HOST_DFT_CC faultingEnum(uint16_t, uint32_t, uint16_t*, uint16_t, uint16_t, uint16_t) {
    return uint8_t(fault());
}
inline int HOST_DFT_CC faultingSubscribe(const int32_t*, uint16_t, const SubscriptionEntry*) {
    return fault();
}

} // namespace tf
