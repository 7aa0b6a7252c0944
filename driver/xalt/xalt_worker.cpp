// The device's worker: every 30 s the time corrector's validity check and the marking of silent analogs.
#include "xalt/xalt.h"
#include "xalt/xalt_access.h"

#include "host/qvs.h"
#include "host/records/records.h"

unsigned RQB_THREAD_CC xaltThread(void* parameter) {
    auto* dev = static_cast<XaltDevice*>(parameter);
    if (!dev) return 0;
    const PlHandle stop = dev->hStop;
    for (;;) {
        const uint32_t woken = plWait(stop, 30000);
        if (woken == PL_WAIT_OBJECT_0) return 0;
        // A wait that fails would fail again at once: end rather than spin.
        if (woken == PL_WAIT_FAILED) return 0;
        tcorTick(&dev->tcor);
        xaltCheckStale(dev);
    }
}

void xaltCheckStale(XaltDevice* dev) {
    const uint32_t now = uxtime();
    for (XaltAnalog* table : dev->analogBlocks) {
        if (!table) continue;
        for (int i = 0; i < XALT_BLOCK_ANALOGS; ++i) {
            XaltAnalog& entry = table[i];
            if (!entry.configured || !entry.tma) continue;
            const int64_t age = (int32_t)(now - xaltLoad(entry.time));
            if ((age < 0 ? -age : age) > XALT_STALE_SECONDS) {
                ktPutValue(nullptr, entry.tma, RQB_KIND_ANALOG16, 0, nullptr, 0, 0, 0, 0, 0, 0);
            }
        }
    }
}
