// The value tables: per class 256 pages of 256 entries, created on first use, guarded by tableLock.
#include "rqbus/data/value_store.h"

#include "host/diag/diag.h"

#include <atomic>
#include <stddef.h>
#include <string.h>

namespace {
constexpr size_t kPageBytes = sizeof(RqbValue) * 256;

// Caller holds tableLock. Sets *noMemory when a page was needed and could not be had.
RqbValue* entryOf(RqbData* dev, int table, uint16_t number, bool create, bool* noMemory) {
    RqbValue*& page = dev->valuePages[table][number >> 8];
    if (!page && create) {
        // Packed: a port's objects lie sparse over the numbers, so that its frames touch many pages.
        page = static_cast<RqbValue*>(plAllocPacked(kPageBytes));
        if (!page) *noMemory = true;
    }
    return page ? &page[number & 0xFF] : nullptr;
}

// Runs `body` on the entry under tableLock and the "rqbV" guard. Messages come after the lock is
// released, so no host call is made while it is held.
template <class F>
RqbValue* withEntry(RqbData* dev, uint16_t objectClass, uint16_t number, bool create, F&& body) {
    const int table = rqbValueTable(objectClass);
    if (!dev || table < 0) return nullptr;
    RqbValue* entry = nullptr;
    bool noMemory = false;
    PlFault fault{};
    plLockEnter(&dev->link->tableLock);
    const bool ran = plGuarded(
        [&] {
            entry = entryOf(dev, table, number, create, &noMemory);
            if (entry) body(entry);
        },
        &fault);
    plLockLeave(&dev->link->tableLock);
    if (!ran) {
        ktExceptionFilter("rqbV", &fault);
        return nullptr;
    }
    if (noMemory) ktErrorf(&dev->link->addr, "rqbV(): no memory!\n");
    return entry;
}
} // namespace

void rqbDataInit(RqbData* data, RqbLink* link) {
    data->link = link;
    data->statusesAddr = link->addr;
    data->statusesAddr.w[4] = 1;
    data->analogsAddr = link->addr;
    data->analogsAddr.w[4] = 2;
}

void rqbDataRelease(RqbData* data) {
    for (auto& table : data->valuePages)
        for (RqbValue*& page : table) {
            plFreePacked(page, kPageBytes);
            page = nullptr;
        }
}

RqbValue* rqbV(RqbData* dev, uint16_t objectClass, uint16_t number, bool create) {
    return withEntry(dev, objectClass, number, create, [](RqbValue*) {});
}

bool rqbReadValue(RqbData* dev, uint16_t objectClass, uint16_t number, RqbValue* out) {
    return withEntry(dev, objectClass, number, false, [&](RqbValue* entry) { *out = *entry; }) != nullptr;
}

bool rqbMarkValue(RqbData* dev, uint16_t objectClass, uint16_t number) {
    return withEntry(dev, objectClass, number, true, [](RqbValue* entry) { entry->mark |= 1; }) != nullptr;
}

namespace {
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the store's words are little-endian");
static_assert(sizeof(RqbValue) == 12 && offsetof(RqbValue, time) == 4 && offsetof(RqbValue, ms) == 8 &&
                  offsetof(RqbValue, q) == 10 && offsetof(RqbValue, mark) == 11,
              "an entry's layout as the store writes it");
static_assert(offsetof(RqbStoreItem, time) == 4 && offsetof(RqbStoreItem, ms) == 8 &&
                  offsetof(RqbStoreItem, q) == 10 && offsetof(RqbStoreItem, mark) == 11,
              "an item's first 12 bytes as an entry's");

// The page of an item whose page is not there yet, made; false (the item's result set) when it cannot be.
__attribute__((noinline)) bool newPage(RqbStoreRun& run, RqbStoreItem& item) {
    bool noMemory = false;
    if (entryOf(run.dev, run.table, item.number, true, &noMemory)) return true;
    item.result = noMemory ? RQB_STORE_NO_MEMORY : RQB_STORE_NO_ENTRY;
    return false;
}

// Stores from run.at on; false when the item at run.at has no page yet. Nothing of it lives across a
// call, so the loop keeps its few registers.
template <bool kKeep> __attribute__((always_inline)) inline bool storeOnPages(RqbStoreRun& run) {
    // Locals, so that only the progress mark goes to memory on each item.
    RqbValue** const pages = run.pages;
    RqbStoreItem* const list = run.items;
    RqbValue* const kept = run.kept;
    const uint32_t n = run.count;
    uint32_t* const progress = &run.at;
    for (uint32_t i = run.at; i < n; ++i) {
        *progress = i;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        RqbStoreItem& item = list[i];
        // The number's bytes read apart: the page by its high byte, the entry by its low.
        const uint8_t* const numberBytes = reinterpret_cast<const uint8_t*>(&item.number);
        const uint8_t low = numberBytes[0];
        RqbValue* const page = pages[numberBytes[1]];
        if (!page) return false;
        // In two words: value and time, then ms, q and the entry's own mark. The entry is written first
        // unless it is kept (a fault reports the access it struck).
        char* const entry = reinterpret_cast<char*>(&page[low]);
        char* const from = reinterpret_cast<char*>(&item);
        uint32_t tail, oldTail;
        if (kKeep) {
            uint64_t oldHead;
            memcpy(&oldHead, entry, 8);
            memcpy(&oldTail, entry + 8, 4);
            memcpy(reinterpret_cast<char*>(&kept[i]), &oldHead, 8);
            memcpy(reinterpret_cast<char*>(&kept[i]) + 8, &oldTail, 4);
        }
        if (item.setValue)
            memcpy(entry, from, 8);
        else
            memcpy(entry + 4, from + 4, 4);
        if (!kKeep) memcpy(&oldTail, entry + 8, 4);
        memcpy(&tail, from + 8, 4);
        tail = (tail & 0x00FFFFFFu) | (oldTail & 0xFF000000u);
        memcpy(entry + 8, &tail, 4);
        memcpy(from + 8, &tail, 4); // the item's mark, its ms and q as they were
        item.result = RQB_STORE_DONE;
    }
    *progress = n;
    return true;
}

// The guarded routine of one hold: an item whose page cannot be had is passed over.
template <bool kKeep> void storeRun(void* context) {
    RqbStoreRun& run = *static_cast<RqbStoreRun*>(context);
    while (!storeOnPages<kKeep>(run))
        if (!newPage(run, run.items[run.at])) ++run.at;
}
} // namespace

void rqbStoreRun(void* run) {
    storeRun<false>(run);
}

void rqbStoreRunKept(void* run) {
    storeRun<true>(run);
}

void rqbStoreAfterFault(RqbStoreRun& run, PlGuardFn routine) {
    do {
        run.items[run.at].result = RQB_STORE_FAULT;
        run.faults[run.at] = run.fault;
    } while (++run.at < run.count && !plGuard(routine, &run, &run.fault));
}

void rqbStoreNoTable(RqbStoreItem* items, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        items[i].result = RQB_STORE_NO_ENTRY;
}

void rqbUnstoreValues(RqbData* dev, uint16_t objectClass, const RqbStoreItem* items, uint32_t from,
                      uint32_t count, const RqbValue* before) {
    const int table = rqbValueTable(objectClass);
    if (!dev || table < 0 || from >= count) return;
    PlFault fault;
    plLockEnter(&dev->link->tableLock);
    // Last first: an object that came twice gets back what it held before its first.
    const bool ran = plGuarded(
        [&] {
            for (uint32_t i = count; i-- > from;) {
                if (items[i].result != RQB_STORE_DONE) continue;
                RqbValue& entry = dev->valuePages[table][items[i].number >> 8][items[i].number & 0xFF];
                entry.value = before[i].value;
                entry.time = before[i].time;
                entry.ms = before[i].ms;
                entry.q = before[i].q; // the mark is the subscription pass's, which may have set it since
            }
        },
        &fault);
    plLockLeave(&dev->link->tableLock);
    if (!ran) ktExceptionFilter("rqbV", &fault);
}

bool rqbReportStoreFailure(RqbData* dev, const RqbStoreItem& item, const PlFault& fault) {
    switch (item.result) {
    case RQB_STORE_DONE:
        return true;
    case RQB_STORE_NO_MEMORY:
        ktErrorf(&dev->link->addr, "rqbV(): no memory!\n");
        return false;
    case RQB_STORE_FAULT:
        ktExceptionFilter("rqbV", &fault);
        return false;
    default:
        return false;
    }
}

bool rqbReadPage(RqbData* dev, uint16_t objectClass, uint32_t page, RqbValue* entries256) {
    const int table = rqbValueTable(objectClass);
    if (!dev || table < 0 || page >= 256) return false;
    bool found = false;
    PlFault fault{};
    plLockEnter(&dev->link->tableLock);
    const bool ran = plGuarded(
        [&] {
            if (const RqbValue* p = dev->valuePages[table][page]) {
                memcpy(entries256, p, kPageBytes);
                found = true;
            }
        },
        &fault);
    plLockLeave(&dev->link->tableLock);
    if (!ran) {
        ktExceptionFilter("rqbV", &fault);
        return false;
    }
    return found;
}

void rqbMarkValues(RqbData* dev, uint16_t objectClass, const uint16_t* numbers, uint32_t count) {
    const int table = rqbValueTable(objectClass);
    if (!dev || table < 0) return;
    uint32_t at = 0;
    uint32_t noMemory = 0; // items whose page could not be had, each reported as rqbMarkValue would
    plLockEnter(&dev->link->tableLock);
    while (at < count) {
        PlFault fault{};
        const bool ran = plGuarded(
            [&] {
                for (uint32_t i = at; i < count; ++i) {
                    at = i;
                    std::atomic_signal_fence(std::memory_order_seq_cst);
                    bool missing = false;
                    if (RqbValue* entry = entryOf(dev, table, numbers[i], true, &missing))
                        entry->mark |= 1;
                    else if (missing)
                        ++noMemory;
                }
                at = count;
            },
            &fault);
        if (ran) break;
        // Reported after the lock is released, as rqbV does.
        plLockLeave(&dev->link->tableLock);
        for (; noMemory; --noMemory)
            ktErrorf(&dev->link->addr, "rqbV(): no memory!\n");
        ktExceptionFilter("rqbV", &fault);
        ++at;
        plLockEnter(&dev->link->tableLock);
    }
    plLockLeave(&dev->link->tableLock);
    for (; noMemory; --noMemory)
        ktErrorf(&dev->link->addr, "rqbV(): no memory!\n");
}
