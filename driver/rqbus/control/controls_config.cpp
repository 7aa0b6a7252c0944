// The controls of an RQ-BUS device, from its "TMO_QRB_CTRL" nodes.
#include "rqbus/rqb.h"

#include "host/config/config.h"
#include "host/diag/diag.h"

namespace {
constexpr uint32_t kNone = 0xFFFFFFFFu;

} // namespace

uint32_t rqbGetCtlTma(void* node, const char* key) {
    char text[513];
    if (!ktGetText(node, key, text, 512)) return 0;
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
    const uint32_t tma = n[0] << 24 | n[1] << 16 | n[2];
    return tma == 0xFFFFFFFFu ? 0 : tma;
}

RqbControlReader::RqbControlReader(RqbDevice* dev) : dev_(dev), tail_(&dev->controls), taken_() {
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
        tma = objectNumber <= 0xFFFF ? (dev_->baseTma & 0xFFFF0000u) | objectNumber : 0;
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
