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
// The table of a class in RqbData::valuePages, -1 none.
inline int rqbValueTable(uint16_t objectClass) {
    return objectClass == HOST_CLASS_STATUS ? 0 : objectClass == HOST_CLASS_ANALOG ? 1 : -1;
}

// One hold of tableLock: the items, and the item in hand, kept in memory so that a fault knows where it
// struck. One record, so the guarded routine gets a single pointer.
struct RqbStoreRun {
    RqbValue** pages;
    RqbStoreItem* items;
    RqbValue* kept; // rqbStoreRunKept's
    RqbData* dev;
    uint32_t at;
    uint32_t count;
    int table;
    PlFault* faults;
    PlFault fault; // written by the guard when it takes a fault
};
// The guarded routines of a hold, without and with keeping what the entries held.
void rqbStoreRun(void* run);
void rqbStoreRunKept(void* run);
// After a fault of `routine` ended the item in hand: the hold goes on after it.
void rqbStoreAfterFault(RqbStoreRun& run, PlGuardFn routine);
void rqbStoreNoTable(RqbStoreItem* items, uint32_t count);

// Set up where it is called: a frame of few items stores in one call to the hold's routine.
__attribute__((always_inline)) inline void rqbStoreInHold(RqbData* dev, uint16_t objectClass,
                                                          RqbStoreItem* items, uint32_t count,
                                                          PlFault* faults, RqbValue* before,
                                                          PlGuardFn routine) {
    const int table = rqbValueTable(objectClass);
    if (!dev || table < 0) {
        rqbStoreNoTable(items, count);
        return;
    }
    RqbStoreRun run; // its fault written only when there is one
    run.pages = dev->valuePages[table];
    run.items = items;
    run.kept = before;
    run.dev = dev;
    run.at = 0;
    run.count = count;
    run.table = table;
    run.faults = faults;
    PlLock* const lock = &dev->link->tableLock;
    plLockEnter(lock);
    if (!plGuard(routine, &run, &run.fault)) rqbStoreAfterFault(run, routine);
    plLockLeave(lock);
}
// faults: one per item, written only for items that faulted.
inline void rqbStoreValues(RqbData* dev, uint16_t objectClass, RqbStoreItem* items, uint32_t count,
                           PlFault* faults) {
    rqbStoreInHold(dev, objectClass, items, count, faults, nullptr, rqbStoreRun);
}
// The same, keeping in `before` (one per item) what the entry of each stored item held before it.
inline void rqbStoreValuesKept(RqbData* dev, uint16_t objectClass, RqbStoreItem* items, uint32_t count,
                               PlFault* faults, RqbValue* before) {
    rqbStoreInHold(dev, objectClass, items, count, faults, before, rqbStoreRunKept);
}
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
