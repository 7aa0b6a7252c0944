// The device's answers to telecontrol commands: they move the control on and are traced.
#include "rqbus/control/control_lock.h"

#include "host/diag/fast_format.h"

#include <string.h>

namespace {
// Takes an answer frame, finds the control by its object number and moves that control's state on
// under controlLock; the worker's rqbTcProc later sends the execute or reports the result. The
// trace line is written after the lock is released, and also for a number that has no configured
// control.
constexpr uint8_t kIgnoreBit = 0x04;

void apply(RqbControl* control, uint8_t command, uint8_t cot) {
    if (control->additional != 0) return; // finished by the worker alone
    const uint8_t on = command & 1;
    if (cot == RQB_COT_CONFIRMATION) {
        if (command & RQB_CONTROL_SELECT) {
            // A confirmation counts only for the step being waited for and with the same on/off
            // bit: an ON confirmation for a control sent OFF changes nothing.
            if (control->state == RqbControlState::SelectSent && on == control->onOff)
                control->state = RqbControlState::SelectConfirmed;
        } else if (control->state == RqbControlState::ExecuteSent && on == control->onOff) {
            control->state = RqbControlState::Finished;
            control->result = RQB_RESULT_CARRIED_OUT;
        }
    } else if (cot != RQB_COT_TERMINATION) {
        // A failure answer ends only a command in progress; a late one must not report an old
        // reference again nor end another command's lock-out.
        if (control->state != RqbControlState::Idle && control->state != RqbControlState::Finished) {
            // The worker picks Finished up on a later pass, reports the result and returns the
            // control to Idle.
            control->state = RqbControlState::Finished;
            control->result = RQB_RESULT_FAILED;
        }
    }
}

// Words the frame as received, so a confirmation that apply() ignored is still traced as an ACK.
const char* answerText(uint8_t command, uint8_t cot) {
    const bool select = command & RQB_CONTROL_SELECT;
    const bool on = command & 1;
    switch (cot) {
    case RQB_COT_CONFIRMATION:
        if (select)
            return on ? ktLang("ACK SELECT ON", "КВИТ ВЫБОРА ВКЛ")
                      : ktLang("ACK SELECT OFF", "КВИТ ВЫБОРА ОТКЛ");
        return on ? ktLang("ACK EXEC ON", "КВИТ ИСПОЛНЕНИЯ ВКЛ")
                  : ktLang("ACK EXEC OFF", "КВИТ ИСПОЛНЕНИЯ ОТКЛ");
    case RQB_COT_TERMINATION:
        return ktLang("TERMINATION", "ЗАВЕРШЕНИЕ");
    case RQB_COT_ADDITIONAL_ACK:
        return ktLang("ADDITIONAL ACK", "КВИТ. ДОПОЛНИТЕЛЬНОЕ");
    default:
        return ktLang("ERROR", "ОШИБКА");
    }
}
} // namespace

void rqbRecvControl(RqbTelecontrol* dev, const uint8_t* payload, uint32_t payloadLen, uint8_t cot) {
    if (!dev || !payload || payloadLen < 3 || (payload[2] & kIgnoreBit)) return;
    const uint16_t number = (uint16_t)(payload[0] | payload[1] << 8);
    const uint8_t command = payload[2];
    RqbControl* control = rqbFindControl(dev, number);
    if (control)
        rqbUnderControlLock(dev, "rqbRecvControl", [control, command, cot] { apply(control, command, cot); });
    // "• %s (%u: %s)", far shorter than a trace line
    static const char kBullet[] = "• ";
    char text[128];
    memcpy(text, kBullet, sizeof kBullet - 1);
    char* out = rqbPutTypeName(text + sizeof kBullet - 1, RQB_TYPE_CONTROL);
    *out++ = ' ';
    *out++ = '(';
    out = ktPutUnsigned(out, number);
    *out++ = ':';
    *out++ = ' ';
    const char* answer = answerText(command, cot);
    const size_t n = strlen(answer);
    memcpy(out, answer, n);
    out += n;
    *out++ = ')';
    *out = 0;
    ktTraceShown(dev->link->port, &dev->controlsAddr, 0, nullptr, 0, text);
}
