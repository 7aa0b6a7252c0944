// The accepted host function table and typed access to its entries.
#include "host/dft/dft_state.h"

#include <atomic>
#include <string.h>

namespace {
// Written only by TMInit 1; read by every thread.
std::atomic<const uint8_t*> acceptedTable{nullptr};
std::atomic<bool> portMessages{false};

template <class Fn> Fn entryOf(uint32_t offset) {
    const uint8_t* table = acceptedTable.load(std::memory_order_acquire);
    if (!table) return nullptr;
    Fn fn;
    memcpy(&fn, table + hostDftEntryPos(offset), sizeof fn);
    return fn;
}
} // namespace

void ktDftAccept(const void* table) {
    acceptedTable.store(static_cast<const uint8_t*>(table), std::memory_order_release);
}

void ktDftSetPortMessages(bool available) {
    portMessages.store(available, std::memory_order_release);
}

const void* ktDftAccepted() {
    return acceptedTable.load(std::memory_order_acquire);
}

bool ktPortMessagesAvailable() {
    return portMessages.load(std::memory_order_acquire);
}

DftTraceFn ktDftTrace() {
    return entryOf<DftTraceFn>(HOST_DFT_TRACE);
}
DftPutValueFn ktDftPutValue() {
    return entryOf<DftPutValueFn>(HOST_DFT_PUT_VALUE);
}
DftSubscribeFn ktDftSubscribe() {
    return entryOf<DftSubscribeFn>(HOST_DFT_SUBSCRIBE);
}
DftEnumObjectsFn ktDftEnumObjects() {
    return entryOf<DftEnumObjectsFn>(HOST_DFT_ENUM_OBJECTS);
}

// The flag belongs to the accepted table; the entry is read afresh, so a table replaced in between can
// never lead to a call through a null pointer.
DftPortMessageFn ktDftPortMessage() {
    if (!ktPortMessagesAvailable()) return nullptr;
    return entryOf<DftPortMessageFn>(HOST_DFT_PORT_MESSAGE);
}
