// The controls by number, for the device's answers: a list of 60,000 controls must not be walked for each.
#include "rqbus/control/rqb_control.h"

namespace {
enum : uint32_t { kPageBits = 8, kPageSize = 1u << kPageBits, kPages = 65536u >> kPageBits };
} // namespace

// A page is made when the first control of its numbers is added. Without the memory for one the index is
// partial, and the list is walked as before.
struct RqbControlIndex {
    RqbControl** pages[kPages];
    bool partial;
};

void rqbIndexControls(RqbTelecontrol* dev) {
    if (!dev->controls || dev->controlIndex) return;
    RqbControlIndex* index = static_cast<RqbControlIndex*>(plAlloc(sizeof(RqbControlIndex)));
    if (!index) return; // no index: every answer walks the list
    dev->controlIndex = index;
    for (RqbControl* control = dev->controls; control; control = control->next) {
        RqbControl**& page = index->pages[control->number >> kPageBits];
        if (!page) page = static_cast<RqbControl**>(plAlloc(kPageSize * sizeof(RqbControl*)));
        if (!page) {
            index->partial = true;
            return;
        }
        page[control->number & (kPageSize - 1)] = control;
    }
}

RqbControl* rqbFindControl(const RqbTelecontrol* dev, uint16_t number) {
    const RqbControlIndex* index = dev->controlIndex;
    if (index && !index->partial) {
        RqbControl* const* page = index->pages[number >> kPageBits];
        return page ? page[number & (kPageSize - 1)] : nullptr;
    }
    RqbControl* control = dev->controls;
    while (control && control->number != number)
        control = control->next;
    return control;
}

void rqbFreeControlIndex(RqbTelecontrol* dev) {
    RqbControlIndex* index = dev->controlIndex;
    if (!index) return;
    for (RqbControl**& page : index->pages) {
        plFree(page, kPageSize * sizeof(RqbControl*));
        page = nullptr;
    }
    plFree(index, sizeof *index);
    dev->controlIndex = nullptr;
}
