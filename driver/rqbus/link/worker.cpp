// The RQ-BUS worker. Placeholder: waits for the stop event only.
#include "rqbus/rqb.h"

unsigned RQB_THREAD_CC rqbThread(void* param) {
    RqbDevice* dev = static_cast<RqbDevice*>(param);
    if (!dev) return 0;
    while (plWait(dev->hStop, 20) != PL_WAIT_OBJECT_0) {
    }
    return 0;
}
