// On Linux the driver runs on the emulated machine: its clock, tick counter and token are the bench's
// already, and the real clock is out of its reach.
#include "bench_clock.h"

#include "platform/posix/emu.h"

namespace tmhost {

void setAllowClock(bool) {}

bool realClock() {
    return false;
}

bool attachBenchClock(std::string*) {
    emuSetAdministrator(clockRights() != ClockRights::None);
    emuSetPrivilegeGrantable(clockRights() == ClockRights::Granted);
    return true;
}

bool advanceTickMs(int64_t ms) {
    emuAdvanceTick(uint32_t(ms));
    return true;
}

} // namespace tmhost
