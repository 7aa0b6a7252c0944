// The precise clock: the host's counter anchored to device time in the host's shared block.
#include "timesync/tcor.h"

#include "host/qvs.h"

namespace {
constexpr int64_t kConsistentUs = 500;
constexpr uint32_t kRunBeforeCalibration = 3;
constexpr uint64_t kUsPerSecond = 1000000;

// Block layout: counter at the last calibration, then the base in microseconds.
volatile int64_t* blockCounter(volatile int64_t* block) {
    return block;
}
volatile int64_t* blockBase(volatile int64_t* block) {
    return block + 1;
}
} // namespace

volatile int64_t* pfcSharedBlock(Tcor* tcor) {
    // A failed fetch is retried at the next use; the receive path and the tree's fill both ask.
    volatile int64_t* block = tcorLoad(tcor->pfcShared);
    if (!block) {
        block = static_cast<volatile int64_t*>(tscMmf());
        tcorStore(tcor->pfcShared, block);
    }
    return block;
}

uint64_t pfcCounterUs(uint64_t counter, uint64_t freq) {
    if (freq == 0) return 0;
    // Whole seconds first, so the multiplication stays inside 64 bits however long the machine runs.
    return counter / freq * kUsPerSecond + counter % freq * kUsPerSecond / freq;
}

int64_t pfcNowUs(volatile int64_t* block, uint64_t freq) {
    uint64_t pc = 0;
    tscGetPC(&pc);
    uint64_t base = static_cast<uint64_t>(qvsInterlockedRead64(blockBase(block)));
    return static_cast<int64_t>(pfcCounterUs(pc, freq) + base);
}

void pfcUpdate(Tcor* tcor, uint32_t seconds, uint16_t ms) {
    if (!tcor->pfcOn) return;
    volatile int64_t* block = pfcSharedBlock(tcor);
    if (!block) return;
    uint64_t pc = 0;
    tscGetPC(&pc);

    uint64_t devUs = (static_cast<uint64_t>(seconds) * 1000 + ms) * 1000;
    uint64_t dDev = devUs - tcor->lastDevUs;
    uint64_t dPc = pc - tcor->lastPc;
    tcor->lastDevUs = devUs;
    tcor->lastPc = pc;

    int64_t d = static_cast<int64_t>(dDev - pfcCounterUs(dPc, tcor->freq));
    tcorStore(tcor->d, d);
    if (d <= -kConsistentUs || d >= kConsistentUs) {
        tcorAdd(tcor->bad, 1u);
        tcorAdd(tcor->badTotal, 1u);
        tcorStore(tcor->ok, 0u);
        tcorStore(tcor->dSum, int64_t(0));
        return;
    }
    tcorStore(tcor->bad, 0u);
    tcorAdd(tcor->dSum, d);
    tcorAdd(tcor->ok, 1u);
    tcorAdd(tcor->okTotal, 1u);
    if (tcorLoad(tcor->ok) < kRunBeforeCalibration) return;

    uint64_t exactMs = static_cast<uint64_t>(pfcNowUs(block, tcor->freq)) / 1000;
    uint64_t devMs = devUs / 1000;
    if (!tcorStepGuard(&tcor->pfcGuard, static_cast<int64_t>(devMs), static_cast<int64_t>(exactMs))) {
        tcorAdd(tcor->pfcInconsistent, 1u);
        return;
    }
    tcorStore(tcor->pfcInconsistent, 0u);
    uint64_t base = static_cast<uint64_t>(seconds) * kUsPerSecond + static_cast<uint64_t>(ms) * 1000 -
                    pfcCounterUs(pc, tcor->freq);
    // Base first: a reader that sees the new counter also sees the base that belongs to it.
    qvsInterlockedExchange64(blockBase(block), static_cast<int64_t>(base));
    qvsInterlockedExchange64(blockCounter(block), static_cast<int64_t>(pc));
    setTrigLine(tcor->hCom, false);
    setTrigLine(tcor->hCom, true);
}

bool pfcExactTime(Tcor* tcor, PlSystemTime* out) {
    volatile int64_t* block = pfcSharedBlock(tcor);
    if (!block) return false;
    uint64_t m = static_cast<uint64_t>(pfcNowUs(block, tcor->freq)) / 1000;
    out->wMilliseconds = static_cast<uint16_t>(m % 1000);
    uint32_t s = static_cast<uint32_t>(m / 1000);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!parse_uxtime(s, &year, &month, &day, &hour, &minute, &second)) return false;
    out->wYear = static_cast<uint16_t>(year);
    out->wMonth = static_cast<uint16_t>(month);
    out->wDayOfWeek = 0;
    out->wDay = static_cast<uint16_t>(day);
    out->wHour = static_cast<uint16_t>(hour);
    out->wMinute = static_cast<uint16_t>(minute);
    out->wSecond = static_cast<uint16_t>(second);
    return true;
}
