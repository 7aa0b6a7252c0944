// The device's worker: every 30 s the time corrector's validity check and the marking of silent analogs.
#include "xalt/xalt.h"
#include "xalt/xalt_access.h"

#include "host/diag/guard.h"
#include "host/qvs.h"
#include "host/records/records.h"

namespace {
constexpr uint32_t kPassMs = 30000;
} // namespace

unsigned HOST_THREAD_CC xaltThread(void* parameter) {
    auto* dev = static_cast<XaltDevice*>(parameter);
    if (!dev) return 0;
    const PlHandle stop = dev->hStop;
    for (;;) {
        const uint32_t woken = plWait(stop, kPassMs);
        if (woken == PL_WAIT_OBJECT_0) return 0;
        // A wait that fails would fail again at once: end rather than spin, and say so.
        if (woken == PL_WAIT_FAILED) {
            ktErrorf(
                &dev->addr,
                ktLang("KORVEN-IP-T worker thread ended: cannot wait for its stop event (%u)!\n",
                       "Поток для работы с KORVEN-IP-T завершён: ошибка ожидания события остановки (%u)!\n"),
                plGetLastError());
            return 0;
        }
        xaltPass(dev);
    }
}

// A fault (in the host's value entry, say) ends this pass only; the worker waits for the next.
void xaltPass(XaltDevice* dev) {
    ktGuardSeries("xaltThread", &dev->workerFaults, [dev] {
        tcorTick(&dev->tcor);
        xaltCheckStale(dev);
    });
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
                ktPutValue(nullptr, entry.tma, HOST_KIND_ANALOG16, 0, nullptr, 0, 0, 0, 0, 0, 0);
            }
        }
    }
}
