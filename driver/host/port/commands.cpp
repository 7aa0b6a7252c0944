// TMInit: the host's commands, each run under a guard of its own.
#include "host/channel/calls.h"
#include "host/dft/dft.h"
#include "host/diag/guard.h"
#include "host/port/base.h"

namespace {
// Carries out the host's port commands. ktInit rejects unknown numbers, derives the target from
// the port record and runs the command under a guard. runCommand then creates or frees the
// PortBase in the target's slot, or calls one hook on its devices. Attach has to come before
// describe, fill and start: these skip a base that fails its check, yet still return 0.
enum {
    KT_CMD_START_HOST = 1,
    KT_CMD_ATTACH = 2,
    KT_CMD_FREE = 3,
    KT_CMD_DESCRIBE = 4,
    KT_CMD_FILL = 5,
    KT_CMD_NOTHING = 8,
    KT_CMD_START = 9
};
enum { KT_RESULT_OK = 0, KT_RESULT_REJECTED = 21000, KT_RESULT_FAULT = 21006 };

// Runs one hook on each of the port's devices, the KORVEN-IP-T device first.
template <class Call> void forEachDevice(PortBase* base, Call&& call) {
    if (!ktCheckBase(base)) return;
    for (const KtKindEntry& entry : ktKinds)
        if (void* device = base->*entry.device) call(*entry.kind, device);
}

int runCommand(int command, PortTarget* target, intptr_t arg) {
    switch (command) {
    case KT_CMD_START_HOST:
        return ktHostStart(reinterpret_cast<const void*>(arg));
    case KT_CMD_ATTACH: {
        PortBase* base = nullptr;
        const int result = ktAllocBase(target, &base);
        if (result == KT_RESULT_OK) ktAllocDev(base, reinterpret_cast<void*>(arg));
        return result;
    }
    case KT_CMD_FREE:
        ktFreePort(target);
        return KT_RESULT_OK;
    case KT_CMD_DESCRIBE:
        forEachDevice(ktSlotBase(target), [&](const KtDeviceKind& kind, void* device) {
            if (kind.describe) kind.describe(device, reinterpret_cast<PlHandle>(arg));
        });
        return KT_RESULT_OK;
    case KT_CMD_FILL:
        forEachDevice(ktSlotBase(target), [&](const KtDeviceKind& kind, void* device) {
            if (kind.fill) kind.fill(device, reinterpret_cast<const int32_t*>(arg));
        });
        return KT_RESULT_OK;
    case KT_CMD_START:
        forEachDevice(ktSlotBase(target), [&](const KtDeviceKind& kind, void* device) {
            if (kind.start) kind.start(device);
        });
        return KT_RESULT_OK;
    default:
        return KT_RESULT_OK;
    }
}

bool isCommand(int command) {
    switch (command) {
    case KT_CMD_START_HOST:
    case KT_CMD_ATTACH:
    case KT_CMD_FREE:
    case KT_CMD_DESCRIBE:
    case KT_CMD_FILL:
    case KT_CMD_NOTHING:
    case KT_CMD_START:
        return true;
    default:
        return false;
    }
}
} // namespace

int ktInit(int command, void* port, intptr_t arg) {
    if (!isCommand(command)) return KT_RESULT_REJECTED;
    // Integer arithmetic: commands 1 and 8 may come with no port record at all.
    PortTarget* target =
        reinterpret_cast<PortTarget*>(reinterpret_cast<uintptr_t>(port) + HOST_PORT_TARGET_OFFSET);
    int result = KT_RESULT_FAULT;
    KtCallFrame call;
    ktCallEnter(&call);
    if (!ktGuard(nullptr, [&] { result = runCommand(command, target, arg); })) result = KT_RESULT_FAULT;
    ktCallLeave(&call); // a port freed inside is released here, once every other call left it
    return result;
}
