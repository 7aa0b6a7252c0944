// The bench clock of tmhost.exe, on the rqbdrv.dll of the build: after the rewrite every time and token
// call the driver and QVSHARE.dll import goes to the bench host, and answers as Windows would on a PC
// whose clock is the bench's. A call through one of the driver's slots is made only once the test has
// seen that slot point into this program, so no failure here reaches the PC's clock.
#include "bench_clock.h"
#include "pc_clock.h"

#include "testhost/pe_imports.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tmhost::ClockRights;

HMODULE moduleAt(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(address), &module);
    return module;
}

std::string besideThisProgram(const char* file) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p(path);
    return p.substr(0, p.find_last_of("\\/") + 1) + file;
}

class BenchClock : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(th::loadDriver(besideThisProgram("rqbdrv.dll"), &error)) << error;
        driver_ = moduleAt(reinterpret_cast<const void*>(th::driver().init));
        library_ = GetModuleHandleA("QVSHARE.dll");
        ASSERT_NE(driver_, nullptr);
        ASSERT_NE(library_, nullptr);
    }

    void attach(ClockRights rights) {
        tmhost::setAllowClock(false);
        tmhost::setClockRights(rights);
        std::string error;
        ASSERT_TRUE(tmhost::attachBenchClock(&error)) << error;
    }

    // The function the module's calls to `name` reach, once it is seen to be this program's.
    template <class F> static F call(HMODULE module, const char* name) {
        void* target = nullptr;
        std::string error;
        EXPECT_TRUE(th::forEachImport(
            module,
            [&](const th::ImportSlot& s) {
                if (s.function && std::strcmp(s.function, name) == 0) target = *s.slot;
            },
            &error))
            << error;
        if (!target || moduleAt(target) != GetModuleHandleA(nullptr)) {
            ADD_FAILURE() << name << " still reaches " << (target ? "the system" : "nothing");
            return nullptr;
        }
        return reinterpret_cast<F>(target);
    }

    static HMODULE driver_, library_;
};

HMODULE BenchClock::driver_ = nullptr;
HMODULE BenchClock::library_ = nullptr;

using GetTime = void(WINAPI*)(SYSTEMTIME*);
using SetTime = BOOL(WINAPI*)(const SYSTEMTIME*);

int64_t systemTimeMs(const SYSTEMTIME& t) {
    FILETIME ft;
    SystemTimeToFileTime(&t, &ft);
    return int64_t((uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) / 10000) - 11644473600000LL;
}

TEST_F(BenchClock, EveryTimeAndTokenImportOfBothLibrariesIsTheBenchHosts) {
    attach(ClockRights::Granted);
    const char* const driverCalls[] = {"GetSystemTime",    "SetSystemTime",         "GetTickCount",
                                       "OpenProcessToken", "OpenThreadToken",       "GetTokenInformation",
                                       "CloseHandle",      "AdjustTokenPrivileges", "PrivilegeCheck",
                                       "GetProcAddress"};
    for (const char* name : driverCalls)
        EXPECT_NE(call<void*>(driver_, name), nullptr) << name;
    for (const char* name : {"GetSystemTime", "SetSystemTime", "GetTickCount", "GetProcAddress"})
        EXPECT_NE(call<void*>(library_, name), nullptr) << name;
}

TEST_F(BenchClock, StartsAtThePcsTimeAndOnlyItMovesWhenSet) {
    attach(ClockRights::Granted);
    auto get = call<GetTime>(driver_, "GetSystemTime");
    auto set = call<SetTime>(driver_, "SetSystemTime");
    ASSERT_TRUE(get && set);
    SYSTEMTIME t{};
    get(&t);
    FILETIME real;
    GetSystemTimeAsFileTime(&real);
    const int64_t realMs =
        int64_t((uint64_t(real.dwHighDateTime) << 32 | real.dwLowDateTime) / 10000) - 11644473600000LL;
    EXPECT_LT(std::llabs(systemTimeMs(t) - realMs), 2000);

    SYSTEMTIME future{2031, 7, 0, 14, 9, 30, 0, 250};
    ASSERT_TRUE(set(&future));
    get(&t);
    EXPECT_EQ(t.wYear, 2031);
    EXPECT_EQ(t.wMonth, 7);
    EXPECT_LT(systemTimeMs(t) - systemTimeMs(future), 2000);
    EXPECT_EQ(tmhost::pcClockMs() / 1000, systemTimeMs(t) / 1000);
    // The reference library reads the same clock; the PC's is where it was.
    SYSTEMTIME seen{};
    call<GetTime>(library_, "GetSystemTime")(&seen);
    EXPECT_EQ(seen.wYear, 2031);
    GetSystemTime(&t);
    EXPECT_NE(t.wYear, 2031);

    SYSTEMTIME bad = future;
    bad.wMonth = 13;
    SetLastError(0);
    EXPECT_FALSE(set(&bad));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(BenchClock, DecodeHoldsItAtEachCaptureTime) {
    attach(ClockRights::Granted);
    auto get = call<GetTime>(driver_, "GetSystemTime");
    ASSERT_TRUE(get);
    tmhost::setPcClockMs(1710506710250LL); // 15.03.2024 12:45:10.250
    SYSTEMTIME t{};
    get(&t);
    EXPECT_EQ(systemTimeMs(t), 1710506710250LL);
    EXPECT_EQ(tmhost::pcClockMs(), 1710506710250LL);
}

TEST_F(BenchClock, AdvanceMovesTheDriversTickCounter) {
    attach(ClockRights::Granted);
    auto tick = call<DWORD(WINAPI*)()>(driver_, "GetTickCount");
    ASSERT_TRUE(tick);
    const DWORD before = tick() - GetTickCount();
    ASSERT_TRUE(tmhost::advanceTickMs(20000));
    const DWORD after = tick() - GetTickCount();
    EXPECT_GE(after - before, 20000u);
    EXPECT_LT(after - before, 21000u);
}

TEST_F(BenchClock, GetProcAddressHandsOutTheBenchsCallsToo) {
    attach(ClockRights::Granted);
    auto lookUp = call<FARPROC(WINAPI*)(HMODULE, LPCSTR)>(driver_, "GetProcAddress");
    ASSERT_TRUE(lookUp);
    void* found = reinterpret_cast<void*>(lookUp(GetModuleHandleA("kernel32.dll"), "SetSystemTime"));
    EXPECT_EQ(moduleAt(found), GetModuleHandleA(nullptr));
    EXPECT_EQ(found, reinterpret_cast<void*>(call<SetTime>(driver_, "SetSystemTime")));
    // Anything else is the system's.
    void* other = reinterpret_cast<void*>(lookUp(GetModuleHandleA("kernel32.dll"), "GetCurrentProcessId"));
    EXPECT_EQ(other, reinterpret_cast<void*>(
                         GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetCurrentProcessId")));
}

// The calls the driver makes for the privilege, as the token of each kind of account answers them.
struct TokenCase {
    ClockRights rights;
    DWORD groupRid;    // the one group listed
    DWORD adjustError; // GetLastError after AdjustTokenPrivileges (which succeeds)
    BOOL held;         // PrivilegeCheck's answer
    bool setsClock;    // SetSystemTime succeeds
};

class BenchToken : public BenchClock, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(BenchToken, AnswersAsWindowsDoes) {
    const TokenCase& c = GetParam();
    attach(c.rights);
    auto open = call<BOOL(WINAPI*)(HANDLE, DWORD, HANDLE*)>(driver_, "OpenProcessToken");
    auto openThread = call<BOOL(WINAPI*)(HANDLE, DWORD, BOOL, HANDLE*)>(driver_, "OpenThreadToken");
    auto info = call<BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, void*, DWORD, DWORD*)>(
        driver_, "GetTokenInformation");
    auto adjust = call<BOOL(WINAPI*)(HANDLE, BOOL, TOKEN_PRIVILEGES*, DWORD, TOKEN_PRIVILEGES*, DWORD*)>(
        driver_, "AdjustTokenPrivileges");
    auto check = call<BOOL(WINAPI*)(HANDLE, PRIVILEGE_SET*, BOOL*)>(driver_, "PrivilegeCheck");
    auto close = call<BOOL(WINAPI*)(HANDLE)>(driver_, "CloseHandle");
    auto set = call<SetTime>(driver_, "SetSystemTime");
    ASSERT_TRUE(open && openThread && info && adjust && check && close && set);

    HANDLE token = nullptr;
    SetLastError(0);
    EXPECT_FALSE(openThread(GetCurrentThread(), TOKEN_QUERY, FALSE, &token));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_TOKEN));
    ASSERT_TRUE(open(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));

    DWORD size = 0;
    EXPECT_FALSE(info(token, TokenGroups, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    std::vector<uint8_t> buffer(size);
    ASSERT_TRUE(info(token, TokenGroups, buffer.data(), size, &size));
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    ASSERT_EQ(groups->GroupCount, 1u);
    ASSERT_TRUE(IsValidSid(groups->Groups[0].Sid));
    EXPECT_EQ(*GetSidSubAuthority(groups->Groups[0].Sid, 1), c.groupRid);

    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "SeSystemtimePrivilege", &wanted.Privileges[0].Luid));
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    alignas(8) uint8_t previous[64];
    DWORD previousSize = 0;
    SetLastError(12345);
    EXPECT_TRUE(adjust(token, FALSE, &wanted, sizeof previous, reinterpret_cast<TOKEN_PRIVILEGES*>(previous),
                       &previousSize));
    EXPECT_EQ(GetLastError(), c.adjustError);

    PRIVILEGE_SET asked{};
    asked.PrivilegeCount = 1;
    asked.Privilege[0].Luid = wanted.Privileges[0].Luid;
    asked.Privilege[0].Attributes = SE_PRIVILEGE_ENABLED;
    BOOL held = !c.held;
    EXPECT_TRUE(check(token, &asked, &held));
    EXPECT_EQ(held, c.held);
    EXPECT_TRUE(close(token));

    SYSTEMTIME future{2032, 1, 0, 2, 3, 4, 5, 0};
    SetLastError(0);
    EXPECT_EQ(set(&future) != FALSE, c.setsClock);
    if (!c.setsClock) {
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PRIVILEGE_NOT_HELD));
    }
}

INSTANTIATE_TEST_SUITE_P(Rights, BenchToken,
                         ::testing::Values(TokenCase{ClockRights::Granted, DOMAIN_ALIAS_RID_ADMINS,
                                                     ERROR_SUCCESS, TRUE, true},
                                           TokenCase{ClockRights::Refused, DOMAIN_ALIAS_RID_ADMINS,
                                                     ERROR_NOT_ALL_ASSIGNED, FALSE, false},
                                           TokenCase{ClockRights::None, DOMAIN_ALIAS_RID_USERS,
                                                     ERROR_NOT_ALL_ASSIGNED, FALSE, false}));

} // namespace
