// PortBase records: the REFPTR check, creation with the port's first device, and release.
#include "host/port/base.h"
#include "host/diag/guard.h"
#include "host/qvs.h"

#include <string.h>

bool ktCheckBase(const PortBase* base) {
    bool tagged = false;
    if (!ktGuard(nullptr, [&] { tagged = ktBaseTagged(base); })) return false;
    return tagged;
}

int ktAllocBase(PortTarget* target, PortBase** out) {
    *out = nullptr;
    char where[KT_ADDR_TEXT_SIZE];
    PortBase* base = static_cast<PortBase*>(target->slot);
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
    base->tag = RQB_TAG_PORTBASE;
    target->slot = base;
    *out = base;
    return 0;
}

namespace {
template <class Device> void create(PortBase* base, Device*& device, const KtDeviceKind& kind, void* node) {
    if (device || !kind.create) return;
    device = static_cast<Device*>(kind.create(base, &base->addr, node));
}
} // namespace

void ktAllocDev(PortBase* base, void* node) {
    char name[128];
    name[0] = 0;
    qvtNodeGetName(node, name, sizeof name);
    name[sizeof name - 1] = 0;
    if (strcmp(name, "TMO_XALT") == 0)
        create(base, base->xaltDev, ktXaltKind, node);
    else if (strcmp(name, "TMO_QRBUS") == 0)
        create(base, base->rqbDev, ktRqbKind, node);
    else
        ktErrorf(nullptr, "ktAllocDev(%s): unknown tag!\n", name);
}

void ktFreeBase(PortBase* base) {
    if (!ktCheckBase(base)) return;
    if (base->xaltDev) {
        if (ktXaltKind.free) ktXaltKind.free(base->xaltDev);
        base->xaltDev = nullptr;
    }
    if (base->rqbDev) {
        if (ktRqbKind.free) ktRqbKind.free(base->rqbDev);
        base->rqbDev = nullptr;
    }
    plFree(base, sizeof(PortBase)); // wipes the record first, so a stale pointer fails the check
}
