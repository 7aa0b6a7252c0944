// The RQ-BUS worker: a 20 ms cycle of link supervision, the telecontrol step and the time corrector's check.
#include "host/diag/guard.h"
#include "rqbus/rqb.h"

namespace {
constexpr uint32_t kPassMs = 20;
constexpr uint32_t kLinkPollMs = 2000;
} // namespace

unsigned HOST_THREAD_CC rqbThread(void* param) {
    RqbDevice* dev = static_cast<RqbDevice*>(param);
    if (!dev) return 0;
    while (plWait(dev->hStop, kPassMs) != PL_WAIT_OBJECT_0)
        rqbPass(dev);
    return 0;
}

// A fault (in the host's dftSubscribe, say) ends this pass only: a link-up whose renewal faulted is tried
// again at the next link check, and the next pass serves telecontrol as usual.
void rqbPass(RqbDevice* dev) {
    ktGuardSeries("rqbThread", &dev->workerFaults, [dev] {
        rqbLinkCheck(dev);
        rqbTcProc(dev);
        tcorTick(&dev->tcor);
    });
}

void rqbLinkCheck(RqbDevice* dev) {
    const uint32_t now = plTickCount();
    if (now - dev->linkCheckTick <= kLinkPollMs) return;
    dev->linkCheckTick = now;
    const int32_t state = ktTmsReconn(dev->port);
    if (state == dev->linkState) return;
    // Every link-up, or a change to another up value, renews everything; going down withdraws nothing.
    if (state != 0) rqbResubscribe(dev);
    dev->linkState = state;
}
