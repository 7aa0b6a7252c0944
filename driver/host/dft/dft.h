// The host function table: its check, the accepted table, and typed access to its entries.
#pragma once

#include "host/abi.h"

// The table's check, made in host/calls/ (above the messages that report it).
bool ktEntryPresent(const void* table, uint32_t offset);
int ktCheckDFT(const void* table, const uint32_t* offsets); // offsets ended by 0; 1 accepted
int ktHostStart(const void* table);                         // 0 accepted, 21000 rejected

// Entries of the accepted table; null while there is none or the entry is null.
DftTraceFn ktDftTrace();
DftPutValueFn ktDftPutValue();
DftSubscribeFn ktDftSubscribe();
DftPortMessageFn ktDftPortMessage(); // null unless port messages are available
DftEnumObjectsFn ktDftEnumObjects();
bool ktPortMessagesAvailable();
