// The host function table: its check, the accepted table, and typed access to its entries.
#pragma once

#include "host/abi.h"

#include <atomic>
#include <string.h>

// The table's check, made in host/calls/ (above the messages that report it).
bool ktEntryPresent(const void* table, uint32_t offset);
int ktCheckDFT(const void* table, const uint32_t* offsets); // offsets ended by 0; 1 accepted
int ktHostStart(const void* table);                         // 0 accepted, 21000 rejected

// The accepted table (dft_table.cpp); written only by TMInit 1, read by every thread.
extern std::atomic<const uint8_t*> ktDftTable;
template <class Fn> inline Fn ktDftEntry(uint32_t offset) {
    const uint8_t* table = ktDftTable.load(std::memory_order_acquire);
    if (!table) return nullptr;
    Fn fn;
    memcpy(&fn, table + hostDftEntryPos(offset), sizeof fn);
    return fn;
}

// Entries of the accepted table; null while there is none or the entry is null. The two every received
// frame reads are inline.
inline DftTraceFn ktDftTrace() {
    return ktDftEntry<DftTraceFn>(HOST_DFT_TRACE);
}
inline DftPutValueFn ktDftPutValue() {
    return ktDftEntry<DftPutValueFn>(HOST_DFT_PUT_VALUE);
}
DftSubscribeFn ktDftSubscribe();
DftPortMessageFn ktDftPortMessage(); // null unless port messages are available
DftEnumObjectsFn ktDftEnumObjects();
bool ktPortMessagesAvailable();
