// PortBase records: creation with the port's first device, and release.
#include "host/port/base.h"
#include "host/channel/calls.h"
#include "host/diag/guard.h"
#include "host/qvs.h"

#include <string.h>

int ktAllocBase(PortTarget* target, PortBase** out) {
    *out = nullptr;
    char where[KT_ADDR_TEXT_SIZE];
    PortBase* base = ktSlotBase(target);
    if (base) {
        if (ktCheckBase(base)) {
            *out = base;
            return 0;
        }
        ktErrorf(nullptr, ktLang("Port %s  already busy!\n", "Порт %s уже занят!\n"),
                 ktAddrText(target, where));
        return 183;
    }
    base = static_cast<PortBase*>(plAlloc(sizeof(PortBase)));
    if (!base) {
        ktErrorf(nullptr, ktLang("TmInit(): No memory (%s)!\n", "TmInit(): Ошибка выделения памяти (%s)!\n"),
                 ktAddrText(target, where));
        return 8;
    }
    memcpy(&base->target, target, sizeof(PortTarget));
    for (int32_t& w : base->addr.w)
        w = -1;
    base->addr.w[0] = (int32_t)target->D;
    base->addr.w[1] = target->A;
    base->addr.w[2] = target->P;
    base->tag = KT_TAG_PORTBASE;
    ktSetSlot(target, base);
    *out = base;
    return 0;
}

void ktAllocDev(PortBase* base, void* node) {
    char name[128];
    name[0] = 0;
    qvtNodeGetName(node, name, sizeof name);
    name[sizeof name - 1] = 0;
    for (const KtKindEntry& entry : ktKinds) {
        if (strcmp(name, entry.tag) != 0) continue;
        void*& device = base->*entry.device;
        // A second node with the same tag keeps the existing device; a create that returns null
        // leaves the field null, so a later attach can try again.
        if (!device && entry.kind->create) device = entry.kind->create(base, &base->addr, node);
        return;
    }
    ktErrorf(nullptr, "ktAllocDev(%s): unknown tag!\n", name);
}

void ktFreePort(PortTarget* target) {
    PortBase* base = ktSlotBase(target);
    ktSetSlot(target, nullptr);
    if (ktCheckBase(base)) ktClosePort(base, ktFreeBase);
}

void ktFreeBase(PortBase* base) {
    if (!ktCheckBase(base)) return;
    for (const KtKindEntry& entry : ktKinds) {
        void*& device = base->*entry.device;
        if (!device) continue;
        if (entry.kind->free) entry.kind->free(device);
        device = nullptr;
    }
    plFree(base, sizeof(PortBase)); // wipes the record first, so a stale pointer fails the check
}
