// Writing value-table entries as one update: the receive handlers look up (or create) an entry and write
// its fields in one hold of tableLock, so readers on other threads never see a half-written entry.
#pragma once

#include "rqbus/rqb.h"

struct RqbValueUpdate {
    bool setValue; // false: the stored value stays (undetermined status states)
    uint32_t value;
    uint32_t time;
    uint16_t ms;
    uint8_t q;
};

// Creates the entry if needed and applies the update; `after` receives the entry as updated. false when
// there is no entry (unknown class, no memory: reported), and nothing was stored.
bool rqbStoreValue(RqbDevice* dev, uint16_t objectClass, uint16_t number, const RqbValueUpdate& update,
                   RqbValue* after);
