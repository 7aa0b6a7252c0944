// The controls of an RQ-BUS device: telecontrol's record, the controls from the "TMO_QRB_CTRL" nodes, their
// subscriptions and the rows of the Controls node.
#include "rqbus/control/rqb_control.h"

#include "host/config/config.h"
#include "host/diag/diag.h"
#include "host/qvs.h"

#include <string.h>

namespace {
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int kNameSize = 128;
constexpr uint8_t kModeControl = 2;
constexpr uint8_t kModeAdditional = 4;
enum : uint8_t { kControlRow = 5 };
enum : uint32_t { kControlLen = 22 };

bool nameIs(void* node, const char* expected) {
    char name[kNameSize] = "";
    qvtNodeGetName(node, name, kNameSize);
    name[kNameSize - 1] = 0;
    return strcmp(name, expected) == 0;
}
} // namespace

void rqbControlInit(RqbTelecontrol* control, RqbLink* link) {
    plLockInit(&control->controlLock);
    control->tag = RQB_TAG_TELECONTROL;
    control->link = link;
}

void rqbControlRelease(RqbTelecontrol* control) {
    plLockDelete(&control->controlLock);
    rqbFreeControlIndex(control);
    while (RqbControl* c = control->controls) {
        control->controls = c->next;
        plFree(c, sizeof *c);
    }
}

void rqbReadControls(RqbTelecontrol* control, void* node) {
    control->controlsAddr = control->link->addr;
    control->controlsAddr.w[4] = 4;
    RqbControlReader reader(control);
    for (void* group = qvtNodeEnum(node, 0); group; group = qvtNodeGetNext(group)) {
        if (!nameIs(group, "TMO_QRB_CTRLS")) continue;
        for (void* child = qvtNodeEnum(group, 0); child; child = qvtNodeGetNext(child))
            if (nameIs(child, "TMO_QRB_CTRL")) reader.add(child);
    }
    rqbIndexControls(control); // after every control has its record: a shortage takes the index first
}

void rqbSubscribeControls(RqbTelecontrol* dev) {
    RqbLink* const link = dev->link;
    RqbSubscriptionBatch batch(link);
    for (RqbControl* control = dev->controls; control; control = control->next) {
        if (control->tma == 0) continue;
        const bool additional = control->additional != 0;
        batch.add(additional ? &link->addSub : &link->mainSub, HOST_CLASS_STATUS,
                  additional ? kModeAdditional : kModeControl, control->tma,
                  (uint16_t)(control->tma & 0xFFFF));
    }
    batch.flush();
}

void rqbSendControlRows(RqbTelecontrol* dev) {
    for (const RqbControl* control = dev->controls; control; control = control->next) {
        uint8_t row[kControlLen] = {};
        row[0] = kControlRow;
        rqbPutRow16(row + 2, control->number);
        rqbPutRow16(row + 8, 0x0003);
        if (control->tma) rqbPutRowTma(row + 10, control->tma);
        rqbSendRow(dev->link->port, row, sizeof row, control->number, RQB_ROW_NO_QUALITY);
    }
}

uint32_t rqbGetCtlTma(void* node, const char* key) {
    char text[513];
    if (!ktGetText(node, key, text, 512)) return 0;
    // Blanks are squeezed out in place, which works because out never gets ahead of in.
    char* out = text;
    for (const char* in = text; *in; ++in)
        if (*in != ' ') *out++ = *in;
    *out = 0;

    uint32_t n[3] = {};
    if (ktScanParts(text, n, 3) == 3) {
        if (n[2] < 1 || n[2] > 65535) return 0;
    } else if (ktScanParts(text, n, 2) == 2) {
        n[2] = 0;
    } else {
        return 0;
    }
    if (n[0] > 255 || n[1] < 1 || n[1] > 255) return 0;
    // Parts 1, 2 and 3 pack to 0x01020003.
    const uint32_t tma = n[0] << 24 | n[1] << 16 | n[2];
    return tma == 0xFFFFFFFFu ? 0 : tma;
}

RqbControlReader::RqbControlReader(RqbTelecontrol* dev) : dev_(dev), tail_(&dev->controls), taken_() {
    for (; *tail_; tail_ = &(*tail_)->next)
        taken_[(*tail_)->number >> 5] |= 1u << ((*tail_)->number & 31);
}

void RqbControlReader::add(void* node) {
    const uint32_t number = ktGetNumber(node, "qrbCtlNum", kNone);
    if (number > 0xFFFF) return;
    uint32_t tma = rqbGetCtlTma(node, "qrbCtlTma");
    if (!tma) {
        // A plain object number under the device's base address.
        const uint32_t objectNumber = ktGetNumber(node, "qrbCtlTma", kNone);
        tma = objectNumber <= 0xFFFF ? (dev_->link->baseTma & 0xFFFF0000u) | objectNumber : 0;
    }
    const uint32_t bit = 1u << (number & 31);
    if (taken_[number >> 5] & bit) return; // the first one configured wins
    RqbControl* control = static_cast<RqbControl*>(plAlloc(sizeof(RqbControl)));
    if (!control) {
        // Not taken: a later control with the number may still get the memory.
        ktErrorf(&dev_->controlsAddr, "rqbAllocCtl(): no memory!\n");
        return;
    }
    control->additional = ktGetChar(node, "qrbCtlAddit", '-') == '+' ? 1 : 0;
    control->number = (uint16_t)number;
    control->tma = tma;
    *tail_ = control;
    tail_ = &control->next;
    taken_[number >> 5] |= bit;
}
