// The access token: membership of the built-in Administrators group and enabling a privilege.
#include "platform/platform.h"

#include <windows.h>

extern "C" {

// Queries and changes the access token through short-lived handles, closed again before the answer
// is returned. The group test scans the token's SID list for the Administrators alias; the
// privilege call switches a named privilege on in the process token and then asks whether it is
// really held. Both answer 1 or 0, and 0 also covers a failed Windows call.
int plIsAdministrator(void) {
    HANDLE token = nullptr;
    // A thread that is not impersonating has no token of its own, so the first call fails and the
    // process token is used.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return 0;

    int answer = 0;
    DWORD size = 0;
    // Sizing call: it fails for want of a buffer but leaves the needed byte count in size.
    GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
    if (size != 0 && size <= MAXDWORD - 3) {
        // Rounds up to a multiple of 4, so 41 becomes 44; the limit above keeps size + 3 from
        // wrapping.
        const DWORD rounded = (size + 3) & ~DWORD(3);
        auto* groups = static_cast<TOKEN_GROUPS*>(plAlloc(rounded));
        if (groups && GetTokenInformation(token, TokenGroups, groups, rounded, &size)) {
            SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
            PSID administrators = nullptr;
            if (AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                         DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
                // Attribute flags (enabled, deny-only) are deliberately not looked at.
                for (DWORD i = 0; i < groups->GroupCount && !answer; ++i)
                    if (EqualSid(groups->Groups[i].Sid, administrators)) answer = 1;
                FreeSid(administrators);
            }
        }
        plFree(groups, rounded);
    }
    CloseHandle(token);
    return answer;
}

int plEnablePrivilege(const char* name) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return 0;

    LUID luid{};
    if (!LookupPrivilegeValueA(nullptr, name, &luid)) {
        CloseHandle(token);
        return 0;
    }

    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Luid = luid;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    alignas(8) unsigned char previous[1024];
    DWORD previousSize = 0;
    if (!AdjustTokenPrivileges(token, FALSE, &wanted, sizeof previous,
                               reinterpret_cast<TOKEN_PRIVILEGES*>(previous), &previousSize)) {
        CloseHandle(token);
        return 0;
    }

    // AdjustTokenPrivileges also succeeds for a privilege the token does not hold: ask.
    PRIVILEGE_SET check{};
    check.PrivilegeCount = 1;
    check.Control = 0;
    check.Privilege[0].Luid = luid;
    check.Privilege[0].Attributes = SE_PRIVILEGE_ENABLED;
    BOOL held = FALSE;
    const BOOL asked = PrivilegeCheck(token, &check, &held);
    CloseHandle(token);
    // Set after CloseHandle, so that call cannot replace the error the caller reads.
    if (asked && !held) SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return asked && held ? 1 : 0;
}

} // extern "C"
