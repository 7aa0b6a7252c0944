// The RQ-BUS worker: a 20 ms cycle of the device's passes, and the link supervision it runs.
#include "rqbus/link/rqb_link.h"

#include "host/diag/guard.h"

namespace {
constexpr uint32_t kPassMs = 20;
constexpr uint32_t kLinkPollMs = 2000;
} // namespace

unsigned HOST_THREAD_CC rqbThread(void* param) {
    RqbLink* link = static_cast<RqbLink*>(param);
    if (!link) return 0;
    while (plWait(link->hStop, kPassMs) != PL_WAIT_OBJECT_0)
        link->upper->pass(link->upperContext);
    return 0;
}

void rqbLinkCheck(RqbLink* link) {
    const uint32_t now = plTickCount();
    if (now - link->linkCheckTick <= kLinkPollMs) return;
    link->linkCheckTick = now;
    const int32_t state = ktTmsReconn(link->port);
    if (state == link->linkState) return;
    // Every link-up, or a change to another up value, renews everything; going down withdraws nothing.
    // A renewal that faulted leaves the state as it was: the next check tries again.
    if (state != 0) link->upper->renew(link->upperContext);
    link->linkState = state;
}
