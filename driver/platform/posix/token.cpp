// The one access token of the emulated machine.
#include "platform/posix/emu.h"
#include "platform/posix/machine.h"

#include <atomic>
#include <strings.h>

namespace {
std::atomic<bool> administrator{true};
std::atomic<bool> grantable{true};
} // namespace

namespace emu {
void resetToken() {
    administrator = true;
    grantable = true;
}
} // namespace emu

extern "C" {

int plIsAdministrator(void) {
    return administrator ? 1 : 0;
}

int plEnablePrivilege(const char* name) {
    // The name is compared without regard to case and tested before grantable, so an unknown or
    // null name gives 1313 whatever the flag says.
    if (!name || strcasecmp(name, "SeSystemtimePrivilege") != 0) {
        plSetLastError(1313); // ERROR_NO_SUCH_PRIVILEGE
        return 0;
    }
    if (!grantable) {
        plSetLastError(PL_ERROR_PRIVILEGE_NOT_HELD);
        return 0;
    }
    // Success leaves nothing behind: each call answers from the flag as it stands, so a later
    // emuSetPrivilegeGrantable(0) makes the next call fail.
    return 1;
}

void emuSetAdministrator(int yes) {
    administrator = yes != 0;
}
void emuSetPrivilegeGrantable(int yes) {
    grantable = yes != 0;
}

} // extern "C"
