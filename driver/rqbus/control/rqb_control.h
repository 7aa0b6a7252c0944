// RQ-BUS telecontrol: the host's commands, the lock-out, the worker's step, the device's answers, the
// controls from configuration. It sees the link (rqbus/link/rqb_link.h) and nothing else of the device.
#pragma once

#include "rqbus/control/control_state.h"
#include "rqbus/link/rqb_link.h"

#define RQB_TAG_TELECONTROL 0x1D1E0703u
#define RQB_LOCKOUT_MS 20000u

struct RqbControl {
    RqbControl* next;
    uint16_t number;
    uint8_t onOff;
    uint8_t additional;
    RqbControlState state; // controlLock
    uint32_t cmdRef;
    uint32_t tma;
    uint16_t result; // RQB_RESULT_CARRIED_OUT or RQB_RESULT_FAILED
};

struct RqbControlIndex;

struct RqbTelecontrol {
    uint32_t tag; // the receiver records' device: checked on every host command
    RqbLink* link;
    DevAddr controlsAddr; // word 4 = 4
    PlLock controlLock;
    volatile uint32_t tcStartTick; // interlocked only
    RqbControl* controls;
    RqbControlIndex* controlIndex; // the controls by number; null or partial: walk the list
    // A referenced command whose control a later command overwrote: reported at the next pass (controlLock).
    uint32_t lostRef;
    uint32_t lostStart; // the lock-out it started
    uint16_t lostResult;
};

// Telecontrol's part of making a device (its record zeroed), before the link's; and of releasing it.
void rqbControlInit(RqbTelecontrol* control, RqbLink* link);
void rqbControlRelease(RqbTelecontrol* control);
// The Controls node's address (the link's made), then the controls of the device's node: its "TMO_QRB_CTRL"
// nodes in its "TMO_QRB_CTRLS" groups.
void rqbReadControls(RqbTelecontrol* control, void* node);

// The device's controls, one "TMO_QRB_CTRL" node after another, in the order configured; of controls with
// one number the first is kept. Each node costs the same however many came before it.
class RqbControlReader {
  public:
    explicit RqbControlReader(RqbTelecontrol* dev);
    void add(void* node);

  private:
    RqbTelecontrol* dev_;
    RqbControl** tail_;
    uint32_t taken_[65536 / 32]; // by number
};
uint32_t rqbGetCtlTma(void* node, const char* key);
// The control with `number`, null for none: the same one as a walk of the list finds, at a cost that does
// not grow with the list. Indexed once the controls are read; freed with the device.
RqbControl* rqbFindControl(const RqbTelecontrol* dev, uint16_t number);
void rqbIndexControls(RqbTelecontrol* dev);
void rqbFreeControlIndex(RqbTelecontrol* dev);

// A receiver record for commands to `control`.
RqbSubscriber* rqbInitSubscriber(RqbSubscriber* record, RqbTelecontrol* control);
void HOST_HANDLER_CC rqbHostCommand(RqbSubscriber* record, const uint8_t* message);
void rqbAcceptCommand(RqbTelecontrol* dev, uint16_t a, uint16_t b, uint16_t c, bool on, uint32_t cmdRef);
void rqbActivateTelecontrol(RqbTelecontrol* dev, RqbControl* control, bool on, uint32_t cmdRef);
void rqbControlError(RqbTelecontrol* dev, RqbControl* control, uint16_t code);
void rqbTcProc(RqbTelecontrol* dev);
void rqbReportResult(RqbTelecontrol* dev, uint32_t cmdRef, uint16_t result);
// A CONTROL frame's payload: the device's answer to a command.
void rqbRecvControl(RqbTelecontrol* dev, const uint8_t* payload, uint32_t payloadLen, uint8_t cot);

// The controls' subscriptions with the host, and the rows of the Controls node.
void rqbSubscribeControls(RqbTelecontrol* dev);
void rqbSendControlRows(RqbTelecontrol* dev);
