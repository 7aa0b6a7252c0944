// Renewal of the device's subscriptions with the host: configured value objects and all controls.
#include "host/dft/dft.h"
#include "rqbus/data/value_store.h"
#include "rqbus/rqb.h"

#include <string.h>

namespace {
constexpr uint32_t kListMax = 128;  // entries per dftSubscribe call
constexpr uint32_t kEnumMax = 128;  // numbers per dftEnumObjects answer
constexpr int kEnumCallsMax = 512;  // calls per class
constexpr uint32_t kPageSize = 256; // objects per value-table page
constexpr uint8_t kModeControl = 2;
constexpr uint8_t kModeAdditional = 4;

// A subscription list on the worker's stack, handed over whenever it is full and once at the end.
struct SubscriptionBatch {
    RqbDevice* dev;
    uint16_t count = 0;
    SubscriptionEntry list[kListMax];

    explicit SubscriptionBatch(RqbDevice* device) : dev(device) {}

    void add(RqbSubscriber* subscriber, uint16_t objectClass, uint8_t mode, uint32_t tmaHigh, uint16_t c) {
        SubscriptionEntry& e = list[count++];
        e.subscriber = subscriber;
        e.objectClass = objectClass;
        e.one = 1;
        e.mode = mode;
        e.a = (uint16_t)(tmaHigh >> 24);
        e.b = (uint16_t)((tmaHigh >> 16) & 0xFF);
        e.c = c;
        if (count == kListMax) flush();
    }

    void flush() {
        if (count == 0) return;
        if (DftSubscribeFn subscribe = ktDftSubscribe()) subscribe(dev->addr.w, count, list);
        count = 0;
    }
};
} // namespace

void rqbResubscribe(RqbDevice* dev) {
    rqbMarkConfigured(dev, HOST_CLASS_STATUS);
    rqbMarkConfigured(dev, HOST_CLASS_ANALOG);
    rqbSubscribeValues(dev, HOST_CLASS_STATUS, 0);
    rqbSubscribeValues(dev, HOST_CLASS_ANALOG, 0);
    rqbSubscribeControls(dev);
}

void rqbMarkConfigured(RqbDevice* dev, uint16_t objectClass) {
    if (objectClass != HOST_CLASS_STATUS && objectClass != HOST_CLASS_ANALOG) return;
    // Without a base address this asks for the objects under 0:0, as the host expects.
    const uint16_t a = (uint16_t)(dev->baseTma >> 24);
    const uint16_t b = (uint16_t)((dev->baseTma >> 16) & 0xFF);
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

void rqbSubscribeValues(RqbDevice* dev, uint16_t objectClass, uint8_t mode) {
    if (dev->baseTma == 0) return;
    SubscriptionBatch batch(dev);
    RqbValue entries[kPageSize];
    for (uint32_t page = 0; page < 65536 / kPageSize; ++page) {
        // A page that does not exist holds no mark: marks are set only on this thread, and a page the
        // receiving thread creates meanwhile starts unmarked.
        if (!rqbReadPage(dev, objectClass, page, entries)) continue;
        for (uint32_t slot = 0; slot < kPageSize; ++slot)
            if (entries[slot].mark & 1)
                batch.add(&dev->mainSub, objectClass, mode, dev->baseTma,
                          (uint16_t)(page * kPageSize + slot));
    }
    batch.flush();
}

void rqbSubscribeControls(RqbDevice* dev) {
    SubscriptionBatch batch(dev);
    for (RqbControl* control = dev->controls; control; control = control->next) {
        if (control->tma == 0) continue;
        const bool additional = control->additional != 0;
        batch.add(additional ? &dev->addSub : &dev->mainSub, HOST_CLASS_STATUS,
                  additional ? kModeAdditional : kModeControl, control->tma,
                  (uint16_t)(control->tma & 0xFFFF));
    }
    batch.flush();
}
