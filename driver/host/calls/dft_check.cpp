// Check of the host function table handed over by TMInit 1.
#include "host/dft/dft_state.h"
#include "host/diag/guard.h"

#include <string.h>

namespace {
uint32_t word32(const uint8_t* table, size_t pos) {
    uint32_t w;
    memcpy(&w, table + pos, sizeof w);
    return w;
}

enum class Verdict { Accepted, NoTable, Signature, Size, Entry };

constexpr uint32_t kRequired[] = {HOST_DFT_TRACE,     HOST_DFT_RESERVED64,   HOST_DFT_PUT_VALUE,
                                  HOST_DFT_SUBSCRIBE, HOST_DFT_ENUM_OBJECTS, 0};
constexpr uint32_t kOptional[] = {HOST_DFT_PORT_MESSAGE, 0};
} // namespace

bool ktEntryPresent(const void* table, uint32_t offset) {
    if (!table || offset < 8) return false;
    const uint8_t* t = static_cast<const uint8_t*>(table);
    // Entries are pointer-sized slots; 64-bit builds place them at widened positions.
    const size_t end = hostDftEntryPos(offset) + sizeof(void*);
    if (end > word32(t, 4)) return false;
    uintptr_t entry;
    memcpy(&entry, t + hostDftEntryPos(offset), sizeof entry);
    return entry != 0;
}

int ktCheckDFT(const void* table, const uint32_t* offsets) {
    Verdict verdict = Verdict::Accepted;
    uint32_t failedOffset = 0;
    const bool ran = ktGuard(nullptr, [&] {
        const uint8_t* t = static_cast<const uint8_t*>(table);
        if (!t) {
            verdict = Verdict::NoTable;
        } else if (word32(t, 0) != HOST_DFT_SIGNATURE) {
            verdict = Verdict::Signature;
        } else if (word32(t, 4) < 8) {
            verdict = Verdict::Size;
        } else {
            for (const uint32_t* o = offsets; o && *o; ++o) {
                if (!ktEntryPresent(t, *o)) {
                    verdict = Verdict::Entry;
                    failedOffset = *o;
                    break;
                }
            }
        }
    });
    if (!ran) {
        ktErrorf(nullptr, "EXCEPTION in ktCheckDFT()!\n");
        return 0;
    }
    switch (verdict) {
    case Verdict::Accepted:
        ktDftAccept(table);
        return 1;
    case Verdict::NoTable:
        ktErrorf(nullptr, "DFT pointer not defined!\n");
        break;
    case Verdict::Signature:
        ktErrorf(nullptr, "Wrong DFT signature!\n");
        break;
    case Verdict::Size:
        ktErrorf(nullptr, "Wrong DFT size!\n");
        break;
    case Verdict::Entry:
        ktErrorf(nullptr, "DFT entry (off = %u) not found!\n", failedOffset);
        break;
    }
    return 0;
}

int ktHostStart(const void* table) {
    if (!ktCheckDFT(table, kRequired)) {
        ktErrorf(nullptr, "%s",
                 ktLang("In order to work properly _XALT library needs newer version of executable!\n",
                        "Для нормальной работы библиотеке _XALT требуется более свежая версия основной "
                        "программы!\n"));
        return 21000;
    }
    // The flag follows the table just accepted: a table without the entry sends messages to the sinks.
    ktDftSetPortMessages(ktCheckDFT(table, kOptional) != 0);
    return 0;
}
