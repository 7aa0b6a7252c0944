// The accepted host function table and typed access to its entries.
#include "host/dft/dft_state.h"

#include <atomic>
#include <string.h>

std::atomic<const uint8_t*> ktDftTable{nullptr};

namespace {
std::atomic<bool> portMessages{false};
} // namespace

void ktDftAccept(const void* table) {
    ktDftTable.store(static_cast<const uint8_t*>(table), std::memory_order_release);
}

void ktDftSetPortMessages(bool available) {
    portMessages.store(available, std::memory_order_release);
}

const void* ktDftAccepted() {
    return ktDftTable.load(std::memory_order_acquire);
}

bool ktPortMessagesAvailable() {
    return portMessages.load(std::memory_order_acquire);
}

DftSubscribeFn ktDftSubscribe() {
    return ktDftEntry<DftSubscribeFn>(HOST_DFT_SUBSCRIBE);
}
DftEnumObjectsFn ktDftEnumObjects() {
    return ktDftEntry<DftEnumObjectsFn>(HOST_DFT_ENUM_OBJECTS);
}

// The flag belongs to the accepted table; the entry is read afresh, so a table replaced in between can
// never lead to a call through a null pointer.
DftPortMessageFn ktDftPortMessage() {
    if (!ktPortMessagesAvailable()) return nullptr;
    return ktDftEntry<DftPortMessageFn>(HOST_DFT_PORT_MESSAGE);
}
