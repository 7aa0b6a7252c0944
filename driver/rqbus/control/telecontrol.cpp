// Telecontrol state changes made on behalf of the host and the worker, and the result report.
#include "rqbus/control/control_lock.h"

void rqbActivateTelecontrol(RqbTelecontrol* dev, RqbControl* control, bool on, uint32_t cmdRef) {
    rqbUnderControlLock(dev, "rqbActivateTelecontrol", [dev, control, on, cmdRef] {
        // The host still waits for the result of the command overwritten here: it gets one, as failed
        // unless the control had already finished it.
        if (control->state != RqbControlState::Idle && control->cmdRef != 0 && !control->additional) {
            dev->lostRef = control->cmdRef;
            dev->lostResult =
                control->state == RqbControlState::Finished ? control->result : RQB_RESULT_FAILED;
            dev->lostStart = rqbLoadStartTick(dev);
        }
        control->cmdRef = cmdRef;
        control->onOff = on ? 1 : 0;
        control->state = RqbControlState::Armed;
    });
}

void rqbControlError(RqbTelecontrol* dev, RqbControl* control, uint16_t code) {
    rqbUnderControlLock(dev, "rqbControlError", [control, code] {
        control->state = RqbControlState::Finished;
        control->result = code;
    });
}

void rqbReportResult(RqbTelecontrol* dev, uint32_t cmdRef, uint16_t result) {
    if (cmdRef == 0) return;
    ResultRecord record{};
    record.msgCode = 7;
    record.cmdRef = cmdRef;
    record.success = result == RQB_RESULT_CARRIED_OUT ? 1 : 0;
    ktTmsSend(dev->link->port, &record);
}
