// Creation, settings, trigger line and release of the time corrector.
#include "timesync/tcor.h"

#include "host/config/config.h"
#include "host/qvs.h"

#include <stdio.h>

// The values follow the field order of TcorKeys; two swapped names would still compile but read
// the wrong settings.
const TcorKeys tcorXaltKeys = {"xaltCorrTime", "xaltUseLog", "xaltTrigCom", "xaltTimeValidityStatus", 511};
const TcorKeys tcorRqbKeys = {"rqbTcorCorrTime", "rqbTcorUseLog", "rqbTcorTrigCom",
                              "rqbTcorTimeValidityStatus", 127};

namespace {
constexpr uint32_t kNoTrigCom = 0xFFFFFFFFu;
constexpr int kValidityTextMax = 511;

bool comOpen(PlHandle com) {
    return com != nullptr && com != PL_INVALID_HANDLE;
}
} // namespace

// Fields not set here, such as corrTime and hCom, keep what the memory held, so the caller must
// supply zeroed storage.
void tcorInit(Tcor* tcor, PortBase* port, const DevAddr* addr, uint32_t creationTick) {
    tcor->port = port;
    tcor->addr = addr;
    // The subtraction may wrap, which tickDistance allows for. The first check falls due 19999 ms
    // after creationTick.
    tcor->lastCheckTick = creationTick - 1u;
    // Far enough back that the time reads as not valid until the clock is seen correct.
    tcor->lastGoodTick = creationTick - 240000u;
    tcor->validity = -1;
}

bool isAdministrator() {
    return plIsAdministrator() != 0;
}

void tcorSetup(Tcor* tcor, void* node, const TcorKeys* keys) {
    if (isAdministrator()) tcor->corrTime = ktGetFlag(node, keys->corrTime, 1) ? 1 : 0;
    // With correction off, no trigger port is opened and no status object is read.
    if (!tcor->corrTime) return;

    if (tscUse()) {
        uint64_t freq = 0;
        tscGetPF(&freq);
        tcor->freq = freq;
        if (freq != 0) tcor->pfcOn = 1;
    }

    tcor->useLog = ktGetFlag(node, keys->useLog, 1) ? 1 : 0;
    tcor->trigCom = ktGetNumber(node, keys->trigCom, kNoTrigCom);
    if (tcor->trigCom != kNoTrigCom) {
        char path[32];
        // The device prefix is needed for port numbers above 9, which Windows does not open by the
        // plain name.
        snprintf(path, sizeof path, "\\\\.\\COM%u", tcor->trigCom);
        // A failed open is kept as the invalid handle: the status report shows it.
        tcor->hCom = plOpenSerial(path);
        if (tcor->hCom != PL_INVALID_HANDLE) setTrigLine(tcor->hCom, true);
    }

    char text[kValidityTextMax + 1] = {};
    int maxChars = keys->validityMaxChars;
    // Both clamps keep the limit within the buffer, leaving one byte for the terminator; 127
    // passes unchanged.
    if (maxChars > kValidityTextMax) maxChars = kValidityTextMax;
    if (maxChars < 0) maxChars = 0;
    ktGetText(node, keys->timeValidityStatus, text, maxChars);
    tcor->validityTma = ktGetTma(text);
}

void tcorConfirm(Tcor* tcor) {
    plAtomicExchange32(&tcor->lastGoodTick, plTickCount());
}

void setTrigLine(PlHandle com, bool raise) {
    if (!comOpen(com)) return;
    plSetRts(com, raise ? 1 : 0);
}

void tcorRelease(Tcor* tcor) {
    if (comOpen(tcor->hCom)) plCloseHandle(tcor->hCom);
    // Clearing the handle keeps a second release from closing it again.
    tcor->hCom = nullptr;
}
