// The worker's telecontrol step: at most one control served per pass, frames and reports outside the lock.
#include "rqbus/control/control_lock.h"

#include <stdio.h>

namespace {
enum class Step { None, Select, Execute, Additional, Report };

// What the locked part chose for this pass.
struct Choice {
    RqbControl* control = nullptr;
    Step step = Step::None;
    uint8_t onOff = 0;
    uint32_t cmdRef = 0;
    uint16_t result = 0;
    uint32_t lostRef = 0; // an overwritten command's result, reported besides
    uint16_t lostResult = 0;
};

// Ends a lock-out that still is the one started at start.
void endLockout(RqbTelecontrol* dev, uint32_t start) {
    if (start != 0 && rqbLoadStartTick(dev) == start) plAtomicExchange32(&dev->tcStartTick, 0);
}

// Lock-out expiry: idle every control once; a start stored meanwhile belongs to a new command and stays.
void expire(RqbTelecontrol* dev, uint32_t start) {
    rqbUnderControlLock(dev, "rqbTcProc[1]", [dev, start] {
        if (rqbLoadStartTick(dev) != start) return;
        for (RqbControl* control = dev->controls; control; control = control->next)
            control->state = RqbControlState::Idle;
        plAtomicExchange32(&dev->tcStartTick, 0);
    });
}

void choose(RqbTelecontrol* dev, Choice* choice) {
    if (dev->lostRef != 0) {
        choice->lostRef = dev->lostRef;
        choice->lostResult = dev->lostResult;
        endLockout(dev, dev->lostStart);
        dev->lostRef = 0;
    }
    // Pending additional commands first; each is single-shot, so its state is taken and cleared.
    for (RqbControl* control = dev->controls; control; control = control->next) {
        if (control->additional != 1) continue;
        const RqbControlState taken = control->state;
        control->state = RqbControlState::Idle;
        if (taken == RqbControlState::Armed) {
            choice->control = control;
            choice->step = Step::Additional;
            choice->onOff = control->onOff;
            return;
        }
    }
    RqbControl* control = dev->controls;
    while (control && control->state == RqbControlState::Idle)
        control = control->next;
    if (!control) return;
    switch (control->state) {
    case RqbControlState::Armed:
        control->state = RqbControlState::SelectSent;
        choice->step = Step::Select;
        break;
    case RqbControlState::SelectConfirmed:
        control->state = RqbControlState::ExecuteSent;
        choice->step = Step::Execute;
        break;
    case RqbControlState::Finished:
        control->state = RqbControlState::Idle;
        choice->step = Step::Report;
        choice->cmdRef = control->cmdRef;
        choice->result = control->result;
        // Only the command that started the lock-out ends it: one without a reference never did.
        if (!control->additional && control->cmdRef != 0) plAtomicExchange32(&dev->tcStartTick, 0);
        break;
    case RqbControlState::Idle:
    case RqbControlState::SelectSent: // still waiting for the device's confirmation
    case RqbControlState::ExecuteSent:
        break;
    }
    choice->control = control;
    choice->onOff = control->onOff;
}

void sendCommand(RqbTelecontrol* dev, const Choice& choice) {
    const char* stepWord = choice.step == Step::Select    ? ktLang("SELECT", "ВЫБОР")
                           : choice.step == Step::Execute ? ktLang("EXECUTE", "ИСПОЛНЕНИЕ")
                                                          : ktLang("ADDITIONAL", "ДОПОЛНИТЕЛЬНОЕ");
    const char* onOffWord = choice.onOff ? ktLang("ON", "ВКЛ") : ktLang("OFF", "ОТКЛ");
    const uint16_t number = choice.control->number;
    char text[128];
    snprintf(text, sizeof text, "• %s (%u: %s %s)", rqbTypeName(RQB_TYPE_CONTROL), (unsigned)number, stepWord,
             onOffWord);
    ktTrace(dev->link->port, &dev->controlsAddr, 1, nullptr, 0, text);

    const uint8_t onOff = choice.onOff ? 1 : 0;
    const uint8_t payload[3] = {
        (uint8_t)(number & 0xFF), (uint8_t)(number >> 8),
        (uint8_t)(choice.step == Step::Execute ? onOff : (RQB_CONTROL_SELECT | onOff))};
    const uint8_t cot = choice.step == Step::Additional ? RQB_COT_ADDITIONAL : RQB_COT_ACTIVATION;
    // A send routine that faults is reported as the pass's fault, and the command fails as when the port
    // refuses the frame: the operator gets its result, and the lock-out ends, at the next pass.
    int sent = 0;
    ktGuardSeries("rqbThread", &dev->link->workerFaults,
                  [&] { sent = rqbSendFrame(dev->link, payload, sizeof payload, RQB_TYPE_CONTROL, cot); });
    if (!sent) rqbControlError(dev, choice.control, RQB_RESULT_FAILED);
}
} // namespace

void rqbTcProc(RqbTelecontrol* dev) {
    const uint32_t start = rqbLoadStartTick(dev);
    const uint32_t now = plTickCount();
    if (start != 0 && now - start >= RQB_LOCKOUT_MS) {
        expire(dev, start);
        return;
    }
    Choice choice;
    if (!rqbUnderControlLock(dev, "rqbTcProc[2]", [dev, &choice] { choose(dev, &choice); })) return;
    rqbReportResult(dev, choice.lostRef, choice.lostResult);
    switch (choice.step) {
    case Step::Select:
    case Step::Execute:
    case Step::Additional:
        sendCommand(dev, choice);
        break;
    case Step::Report:
        rqbReportResult(dev, choice.cmdRef, choice.result);
        break;
    case Step::None:
        break;
    }
}
