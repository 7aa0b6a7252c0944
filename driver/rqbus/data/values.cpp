// The value tables: per class 256 pages of 256 entries, created on first use, guarded by tableLock.
#include "rqbus/data/value_store.h"

#include "host/diag/diag.h"

namespace {
constexpr size_t kPageBytes = sizeof(RqbValue) * 256;

int tableOf(uint16_t objectClass) {
    if (objectClass == RQB_CLASS_STATUS) return 0;
    if (objectClass == RQB_CLASS_ANALOG) return 1;
    return -1;
}

// Caller holds tableLock. Sets *noMemory when a page was needed and could not be had.
RqbValue* entryOf(RqbDevice* dev, int table, uint16_t number, bool create, bool* noMemory) {
    RqbValue*& page = dev->valuePages[table][number >> 8];
    if (!page && create) {
        page = static_cast<RqbValue*>(plAlloc(kPageBytes));
        if (!page) *noMemory = true;
    }
    return page ? &page[number & 0xFF] : nullptr;
}

// Runs `body` on the entry under tableLock and the "rqbV" guard. Messages come after the lock is
// released, so no host call is made while it is held.
template <class F>
RqbValue* withEntry(RqbDevice* dev, uint16_t objectClass, uint16_t number, bool create, F&& body) {
    const int table = tableOf(objectClass);
    if (!dev || table < 0) return nullptr;
    RqbValue* entry = nullptr;
    bool noMemory = false;
    PlFault fault{};
    plLockEnter(&dev->tableLock);
    const bool ran = plGuarded(
        [&] {
            entry = entryOf(dev, table, number, create, &noMemory);
            if (entry) body(entry);
        },
        &fault);
    plLockLeave(&dev->tableLock);
    if (!ran) {
        ktExceptionFilter("rqbV", &fault);
        return nullptr;
    }
    if (noMemory) ktErrorf(&dev->addr, "rqbV(): no memory!\n");
    return entry;
}
} // namespace

RqbValue* rqbV(RqbDevice* dev, uint16_t objectClass, uint16_t number, bool create) {
    return withEntry(dev, objectClass, number, create, [](RqbValue*) {});
}

bool rqbReadValue(RqbDevice* dev, uint16_t objectClass, uint16_t number, RqbValue* out) {
    return withEntry(dev, objectClass, number, false, [&](RqbValue* entry) { *out = *entry; }) != nullptr;
}

bool rqbMarkValue(RqbDevice* dev, uint16_t objectClass, uint16_t number) {
    return withEntry(dev, objectClass, number, true, [](RqbValue* entry) { entry->mark |= 1; }) != nullptr;
}

bool rqbStoreValue(RqbDevice* dev, uint16_t objectClass, uint16_t number, const RqbValueUpdate& update,
                   RqbValue* after) {
    return withEntry(dev, objectClass, number, true, [&](RqbValue* entry) {
               if (update.setValue) entry->value = update.value;
               entry->time = update.time;
               entry->ms = update.ms;
               entry->q = update.q;
               *after = *entry;
           }) != nullptr;
}
