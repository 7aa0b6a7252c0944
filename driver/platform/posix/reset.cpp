/*
 * Puts the emulated machine's parts back one after another, under no common lock.
 */
#include "platform/posix/emu.h"
#include "platform/posix/machine.h"

extern "C" void emuReset(void) {
    emu::resetMemory();
    emu::resetWaits();
    emu::resetTime();
    emu::resetToken();
    emu::resetComPorts();
}
