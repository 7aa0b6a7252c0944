// The value objects' subscriptions with the host: the configured ones asked, the marked ones subscribed.
#include "host/dft/dft.h"
#include "rqbus/data/value_store.h"
#include "rqbus/data/rqb_data.h"

#include <string.h>

namespace {
constexpr uint32_t kEnumMax = 128;  // numbers per dftEnumObjects answer
constexpr int kEnumCallsMax = 512;  // calls per class
constexpr uint32_t kPageSize = 256; // objects per value-table page
} // namespace

void rqbMarkConfigured(RqbData* dev, uint16_t objectClass) {
    if (objectClass != HOST_CLASS_STATUS && objectClass != HOST_CLASS_ANALOG) return;
    // Without a base address this asks for the objects under 0:0, as the host expects.
    const uint16_t a = (uint16_t)(dev->link->baseTma >> 24);
    const uint16_t b = (uint16_t)((dev->link->baseTma >> 16) & 0xFF);
    uint16_t first = 0;
    for (int call = 0; call < kEnumCallsMax; ++call) {
        DftEnumObjectsFn enumObjects = ktDftEnumObjects();
        if (!enumObjects) return;
        uint16_t numbers[kEnumMax];
        memset(numbers, 0, sizeof numbers);
        uint32_t n = enumObjects(objectClass, kEnumMax, numbers, a, b, first);
        if (n > kEnumMax) n = kEnumMax;
        if (n == 0) return;
        rqbMarkValues(dev, objectClass, numbers, n);
        const uint16_t last = numbers[n - 1];
        if (last == 0xFFFF) return;
        first = (uint16_t)(last + 1);
    }
}

void rqbSubscribeValues(RqbData* dev, uint16_t objectClass, uint8_t mode) {
    if (dev->link->baseTma == 0) return;
    RqbSubscriptionBatch batch(dev->link);
    RqbValue entries[kPageSize];
    for (uint32_t page = 0; page < 65536 / kPageSize; ++page) {
        // A page that does not exist holds no mark: marks are set only on this thread, and a page the
        // receiving thread creates meanwhile starts unmarked.
        if (!rqbReadPage(dev, objectClass, page, entries)) continue;
        for (uint32_t slot = 0; slot < kPageSize; ++slot)
            if (entries[slot].mark & 1)
                batch.add(&dev->link->mainSub, objectClass, mode, dev->link->baseTma,
                          (uint16_t)(page * kPageSize + slot));
    }
    batch.flush();
}
