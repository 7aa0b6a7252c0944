// What an item's quality byte makes of its value record: bit 7 invalid, bit 6 (or 7) not valid, bits 5
// and 4 both set flagged. One table for every quality byte, so an item looks its record flags up.
#pragma once

#include "host/records/records.h"

#include <array>

constexpr KtValueFlags rqbQualityFlags(uint8_t q) {
    return ktValueFlags((q & 0xC0) == 0, (q & 0x80) != 0, (q & 0x30) == 0x30);
}

// The same for the records of one kind.
constexpr KtItemFlags rqbItemFlags(uint8_t kind, uint8_t q) {
    return ktItemFlags(kind, rqbQualityFlags(q));
}

// Builds a table of 256 entries, entry q being make(q).
template <class Entry, class Make> constexpr std::array<Entry, 256> rqbQualityTable(Make make) {
    std::array<Entry, 256> table{};
    for (unsigned q = 0; q < 256; ++q)
        table[q] = make((uint8_t)q);
    return table;
}
