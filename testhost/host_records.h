// What a host builds for the driver: its function table and the message of an operator command. Header
// only, so that hosts which do not link the test host (the benchmarks) build the same bytes.
#pragma once

#include "host/abi.h"

#include <cstring>

namespace th {

constexpr uint32_t kTableEnd32 = 116; // just past dftEnumObjects, in the host's 32-bit layout

struct TableEntries {
    void* trace;
    void* reserved64;
    void* putValue;
    void* subscribe;
    void* portMessage;
    void* enumObjects;
};

// The entry the host's 32-bit layout places at offset32, at its position in this build.
inline void putTableEntry(uint8_t* table, uint32_t offset32, void* function) {
    std::memcpy(table + hostDftEntryPos(offset32), &function, sizeof function);
}

// Signature, a size covering the six entries, and the entries; the rest of the table is left as it is.
// The table needs room for hostDftEntryPos(kTableEnd32) bytes.
inline void buildTable(uint8_t* table, const TableEntries& entries) {
    const uint32_t signature = HOST_DFT_SIGNATURE;
    const uint32_t size = static_cast<uint32_t>(hostDftEntryPos(kTableEnd32));
    std::memcpy(table, &signature, 4);
    std::memcpy(table + 4, &size, 4);
    putTableEntry(table, HOST_DFT_TRACE, entries.trace);
    putTableEntry(table, HOST_DFT_RESERVED64, entries.reserved64);
    putTableEntry(table, HOST_DFT_PUT_VALUE, entries.putValue);
    putTableEntry(table, HOST_DFT_SUBSCRIBE, entries.subscribe);
    putTableEntry(table, HOST_DFT_PORT_MESSAGE, entries.portMessage);
    putTableEntry(table, HOST_DFT_ENUM_OBJECTS, entries.enumObjects);
}

// The HOST_MSG_SIZE bytes of an operator command; `message` must hold at least that many.
inline void buildHostMessage(uint8_t* message, uint16_t msgCode, uint16_t a, uint16_t b, uint16_t c,
                             uint32_t on, uint32_t cmdRef) {
    std::memset(message, 0, HOST_MSG_SIZE);
    std::memcpy(message + HOST_MSG_CODE, &msgCode, 2);
    std::memcpy(message + HOST_MSG_TMA_A, &a, 2);
    std::memcpy(message + HOST_MSG_TMA_B, &b, 2);
    std::memcpy(message + HOST_MSG_TMA_C, &c, 2);
    std::memcpy(message + HOST_MSG_ON, &on, 4);
    std::memcpy(message + HOST_MSG_REF, &cmdRef, 4);
}

} // namespace th
