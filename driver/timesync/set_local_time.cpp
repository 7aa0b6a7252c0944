// Setting the system clock (GMT) with the privilege it needs.
#include "timesync/tcor.h"

#include "host/diag/diag.h"

bool ktEnablePrivilege(const char* name) {
    return plEnablePrivilege(name) != 0;
}

bool ktSetLocalTime(int year, int month, int day, int hour, int minute, int second, int ms) {
    static const char kPrivilege[] = "SeSystemtimePrivilege";
    // Enabled again every time: another component may have dropped it meanwhile.
    if (!ktEnablePrivilege(kPrivilege)) {
        ktErrorf(nullptr, "ktSetLocalTime(): ktEnablePrivilege(%s) failed!\n", kPrivilege);
        return false;
    }
    PlSystemTime st = {};
    st.wYear = static_cast<uint16_t>(year);
    st.wMonth = static_cast<uint16_t>(month);
    st.wDayOfWeek = 0;
    st.wDay = static_cast<uint16_t>(day);
    st.wHour = static_cast<uint16_t>(hour);
    st.wMinute = static_cast<uint16_t>(minute);
    st.wSecond = static_cast<uint16_t>(second);
    st.wMilliseconds = static_cast<uint16_t>(ms);
    if (plSetSystemTime(&st)) return true;
    ktErrorf(nullptr, "iecSetSystemTime(): SetSystemTime() failed (%u)!\n", plGetLastError());
    return false;
}
