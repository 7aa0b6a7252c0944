// Operator commands from the host: the receiver records, the message check and the lock-out.
#include "rqbus/control/control_lock.h"

#include "host/calls/calls.h"

#include <string.h>

namespace {
// Turns a host message into an armed control: the handler checks the tags and the message code,
// then the accept step applies the lock-out and matches the packed address against the device's
// controls. Arming only records the command; rqbTcProc sends the frames later. A command with a
// nonzero reference respects and starts the lock-out held in tcStartTick, while one with reference
// 0 bypasses it.
constexpr uint16_t kMsgCommand = 1024;
constexpr uint16_t kMsgCommandAlt = 0x8400;

uint16_t readU16(const uint8_t* message, int offset) {
    uint16_t v;
    // Copied with memcpy because the offset need not be aligned for the type.
    memcpy(&v, message + offset, sizeof v);
    return v;
}

uint32_t readU32(const uint8_t* message, int offset) {
    uint32_t v;
    memcpy(&v, message + offset, sizeof v);
    return v;
}
} // namespace

RqbSubscriber* rqbInitSubscriber(RqbSubscriber* record, RqbTelecontrol* control) {
    record->check = (uint32_t)(uintptr_t)record ^ HOST_SUBSCRIBER_CHECK_MASK;
    record->handler = rqbHostCommand;
    record->handlerNot = ~(uintptr_t)record->handler;
    record->tag = HOST_TAG_SUBSCRIBER;
    record->device = control;
    return record;
}

void HOST_HANDLER_CC rqbHostCommand(RqbSubscriber* record, const uint8_t* message) {
    KtCallFrame call;
    ktCallEnter(&call);
    ktGuard(nullptr, [record, message] {
        if (!record || record->tag != HOST_TAG_SUBSCRIBER || !message) return;
        RqbTelecontrol* dev = static_cast<RqbTelecontrol*>(record->device);
        if (!dev || dev->tag != RQB_TAG_TELECONTROL || (dev->link->port && ktPortClosing(dev->link->port)))
            return;
        const uint16_t code = readU16(message, HOST_MSG_CODE);
        if (code != kMsgCommand && code != kMsgCommandAlt) return;
        rqbAcceptCommand(dev, readU16(message, HOST_MSG_TMA_A), readU16(message, HOST_MSG_TMA_B),
                         readU16(message, HOST_MSG_TMA_C), readU32(message, HOST_MSG_ON) != 0,
                         readU32(message, HOST_MSG_REF));
    });
    ktCallLeave(&call);
}

void rqbAcceptCommand(RqbTelecontrol* dev, uint16_t a, uint16_t b, uint16_t c, bool on, uint32_t cmdRef) {
    uint32_t now = plTickCount();
    if (now == 0) now = 0xFFFFFFFFu; // 0 means no command in progress
    if (a > 255 || b > 255) return;
    if (cmdRef != 0) {
        const uint32_t start = rqbLoadStartTick(dev);
        if (start != 0) {
            if (now - start < RQB_LOCKOUT_MS) return;
            // The earlier command has run out.
            plAtomicExchange32(&dev->tcStartTick, 0);
            rqbUnderControlLock(dev, nullptr, [dev] {
                for (RqbControl* control = dev->controls; control; control = control->next) {
                    control->cmdRef = 0;
                    control->state = RqbControlState::Idle;
                }
            });
        }
    }
    const uint32_t tma = (uint32_t)a << 24 | (uint32_t)b << 16 | c;
    if (tma == 0) return;
    for (RqbControl* control = dev->controls; control; control = control->next) {
        if (control->tma != tma) continue;
        if (cmdRef != 0) plAtomicExchange32(&dev->tcStartTick, now);
        rqbActivateTelecontrol(dev, control, on, cmdRef);
        // A command with a reference arms one control; without one, every control of the address.
        if (cmdRef != 0) return;
    }
}
