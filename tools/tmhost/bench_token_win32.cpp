// The access token the driver sees on the Windows bench: the model of the emulated machine's. The process
// token it opens is the bench's: a member of the Administrators group (deny-only when the privilege is
// refused, as in a console not run as administrator; absent with --clock-rights none) that holds the
// privilege to set the clock unless refused. Any other token, and any other question, goes to Windows.
#include "bench_clock.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstring>

namespace tmhost {

namespace {

// Never a kernel handle: the bench's token is known by this address and never reaches Windows.
char tokenTag;
HANDLE benchToken() {
    return reinterpret_cast<HANDLE>(&tokenTag);
}

std::atomic<bool> privilegeEnabled{false};

bool held() {
    return clockRights() == ClockRights::Granted;
}

bool clockPrivilege(const LUID& luid) {
    static const LUID wanted = [] {
        LUID l{};
        LookupPrivilegeValueA(nullptr, "SeSystemtimePrivilege", &l);
        return l;
    }();
    return luid.LowPart == wanted.LowPart && luid.HighPart == wanted.HighPart;
}

bool isCurrentProcess(HANDLE process) {
    return process == GetCurrentProcess() || GetProcessId(process) == GetCurrentProcessId();
}

bool isCurrentThread(HANDLE thread) {
    return thread == GetCurrentThread() || GetThreadId(thread) == GetCurrentThreadId();
}

BOOL WINAPI benchOpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
    if (!isCurrentProcess(process)) return OpenProcessToken(process, access, token);
    if (!token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *token = benchToken();
    return TRUE;
}

// The driver's threads impersonate nobody: they have no token of their own.
BOOL WINAPI benchOpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, HANDLE* token) {
    if (!isCurrentThread(thread)) return OpenThreadToken(thread, access, openAsSelf, token);
    if (token) *token = nullptr;
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
}

BOOL WINAPI benchCloseHandle(HANDLE handle) {
    return handle == benchToken() ? TRUE : CloseHandle(handle);
}

// The one group the bench's token lists: Administrators (S-1-5-32-544), or Users (S-1-5-32-545).
struct Groups {
    TOKEN_GROUPS list;
    struct {
        BYTE revision, count;
        SID_IDENTIFIER_AUTHORITY authority;
        DWORD sub[2];
    } sid;
};

BOOL WINAPI benchGetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* out, DWORD size,
                                     DWORD* length) {
    if (token != benchToken()) return GetTokenInformation(token, kind, out, size, length);
    if (!length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (kind == TokenGroups) {
        Groups g{};
        g.list.GroupCount = 1;
        g.sid = {
            SID_REVISION, 2, SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}};
        DWORD attributes = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
        if (clockRights() != ClockRights::None) g.sid.sub[1] = DOMAIN_ALIAS_RID_ADMINS;
        if (clockRights() == ClockRights::Refused) attributes = SE_GROUP_USE_FOR_DENY_ONLY;
        g.list.Groups[0].Attributes = attributes;
        *length = sizeof g;
        if (!out || size < sizeof g) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(out, &g, sizeof g);
        Groups* placed = static_cast<Groups*>(out);
        placed->list.Groups[0].Sid = &placed->sid;
        return TRUE;
    }
    if (kind == TokenElevation) {
        TOKEN_ELEVATION e{held() ? 1u : 0u};
        *length = sizeof e;
        if (!out || size < sizeof e) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(out, &e, sizeof e);
        return TRUE;
    }
    HANDLE real = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &real)) return FALSE;
    const BOOL ok = GetTokenInformation(real, kind, out, size, length);
    const DWORD why = GetLastError();
    CloseHandle(real);
    SetLastError(why);
    return ok;
}

// As Windows does: success even when a privilege is not held, which ERROR_NOT_ALL_ASSIGNED then tells.
BOOL WINAPI benchAdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES* wanted, DWORD size,
                                       TOKEN_PRIVILEGES* previous, DWORD* length) {
    if (token != benchToken())
        return AdjustTokenPrivileges(token, disableAll, wanted, size, previous, length);
    if (!disableAll && !wanted) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool was = privilegeEnabled;
    bool enable = was, missing = false, touched = false;
    if (disableAll) {
        touched = held();
        enable = false;
    } else {
        for (DWORD i = 0; i < wanted->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES& p = wanted->Privileges[i];
            if (!clockPrivilege(p.Luid) || !held()) {
                missing = true;
                continue;
            }
            touched = true;
            if (!(p.Attributes & SE_PRIVILEGE_REMOVED)) enable = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
        }
    }
    const bool changed = touched && enable != was;
    if (previous) {
        const DWORD needed =
            offsetof(TOKEN_PRIVILEGES, Privileges) + (changed ? sizeof(LUID_AND_ATTRIBUTES) : 0);
        if (length) *length = needed;
        if (size < needed) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        previous->PrivilegeCount = changed ? 1 : 0;
        if (changed) {
            LookupPrivilegeValueA(nullptr, "SeSystemtimePrivilege", &previous->Privileges[0].Luid);
            previous->Privileges[0].Attributes = was ? SE_PRIVILEGE_ENABLED : 0;
        }
    }
    privilegeEnabled = enable;
    SetLastError(missing ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI benchPrivilegeCheck(HANDLE token, PRIVILEGE_SET* wanted, BOOL* result) {
    if (token != benchToken()) return PrivilegeCheck(token, wanted, result);
    if (!wanted || !result) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD granted = 0;
    for (DWORD i = 0; i < wanted->PrivilegeCount; ++i) {
        LUID_AND_ATTRIBUTES& p = wanted->Privilege[i];
        if (clockPrivilege(p.Luid) && held() && privilegeEnabled) {
            p.Attributes |= SE_PRIVILEGE_USED_FOR_ACCESS;
            ++granted;
        }
    }
    *result = wanted->Control & PRIVILEGE_SET_ALL_NECESSARY ? granted == wanted->PrivilegeCount : granted > 0;
    return TRUE;
}

const BenchCall kTokenCalls[] = {
    {"OpenProcessToken", reinterpret_cast<void*>(&benchOpenProcessToken)},
    {"OpenThreadToken", reinterpret_cast<void*>(&benchOpenThreadToken)},
    {"CloseHandle", reinterpret_cast<void*>(&benchCloseHandle)},
    {"GetTokenInformation", reinterpret_cast<void*>(&benchGetTokenInformation)},
    {"AdjustTokenPrivileges", reinterpret_cast<void*>(&benchAdjustTokenPrivileges)},
    {"PrivilegeCheck", reinterpret_cast<void*>(&benchPrivilegeCheck)},
};

} // namespace

const BenchCall* benchTokenCalls(size_t* count) {
    *count = sizeof kTokenCalls / sizeof kTokenCalls[0];
    return kTokenCalls;
}

void resetBenchToken() {
    privilegeEnabled = false;
}

} // namespace tmhost
