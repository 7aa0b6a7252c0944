// Writing value-table entries as whole updates: the receive handlers look up (or create) entries and write
// their fields under tableLock, so readers on other threads never see a half-written entry; readers copy
// whole pages under it.
#pragma once

#include "rqbus/data/rqb_data.h"

// The items of one frame, stored in order in one hold of tableLock. What rqbStoreValue reports per item
// is left to the caller (rqbReportStore), so that it comes at the item's place among the host calls.
enum RqbStoreResult : uint8_t { RQB_STORE_DONE, RQB_STORE_NO_ENTRY, RQB_STORE_NO_MEMORY, RQB_STORE_FAULT };
// Its first 12 bytes lie as an entry's (RqbValue), so that the store writes an entry in two words.
struct RqbStoreItem {
    uint32_t value; // written only with setValue
    uint32_t time;
    uint16_t ms;
    uint8_t q;
    uint8_t mark; // the entry's mark after the update (RQB_STORE_DONE)
    uint16_t number;
    uint8_t setValue;
    RqbStoreResult result; // set by rqbStoreValues
};
// faults: one per item, written only for items that faulted.
void rqbStoreValues(RqbData* dev, uint16_t objectClass, RqbStoreItem* items, uint32_t count, PlFault* faults);
// The same, keeping in `before` (one per item) what the entry of each stored item held before it.
void rqbStoreValuesKept(RqbData* dev, uint16_t objectClass, RqbStoreItem* items, uint32_t count,
                        PlFault* faults, RqbValue* before);
// Gives the stored items from..count-1 back what rqbStoreValues found (`before`), in one hold of tableLock.
void rqbUnstoreValues(RqbData* dev, uint16_t objectClass, const RqbStoreItem* items, uint32_t from,
                      uint32_t count, const RqbValue* before);
// The no-memory message or the fault report of an item, as rqbStoreValue gives them; true when stored.
bool rqbReportStoreFailure(RqbData* dev, const RqbStoreItem& item, const PlFault& fault);
inline bool rqbReportStore(RqbData* dev, const RqbStoreItem& item, const PlFault& fault) {
    return item.result == RQB_STORE_DONE || rqbReportStoreFailure(dev, item, fault);
}

// Entries of one page (numbers page * 256 ..), copied in one hold of tableLock; false when the page does
// not exist (or a fault was reported).
bool rqbReadPage(RqbData* dev, uint16_t objectClass, uint32_t page, RqbValue* entries256);
// Sets the configured mark of each number (creating entries), in one hold of tableLock per page run.
void rqbMarkValues(RqbData* dev, uint16_t objectClass, const uint16_t* numbers, uint32_t count);
