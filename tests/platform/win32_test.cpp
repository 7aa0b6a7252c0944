// The Windows backend's token, serial port and file calls against the real system.
#ifdef _WIN32
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

__attribute__((noipa)) uintptr_t readAddress() {
    return 0x38;
}

TEST(Win32Token, AdministratorAnswerIsStable) {
    const int first = plIsAdministrator();
    EXPECT_TRUE(first == 0 || first == 1);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(plIsAdministrator(), first);
}

TEST(Win32Token, UnknownPrivilegeIsRefused) {
    EXPECT_EQ(plEnablePrivilege("SeNoSuchPrivilegeAtAll"), 0);
    const int first = plEnablePrivilege("SeSystemtimePrivilege");
    EXPECT_TRUE(first == 0 || first == 1);
    EXPECT_EQ(plEnablePrivilege("SeSystemtimePrivilege"), first);
}

TEST(Win32Serial, MissingPortAndNoHandle) {
    EXPECT_EQ(plOpenSerial("\\\\.\\COM199"), PL_INVALID_HANDLE);
    EXPECT_EQ(plSetRts(nullptr, 1), 0);
    EXPECT_EQ(plSetRts(PL_INVALID_HANDLE, 0), 0);
}

TEST(Win32File, WritesReachTheHandle) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 4096));
    EXPECT_EQ(plWriteFile(writeEnd, "tree\r\n", 6), 1);
    char buffer[16] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "tree\r\n");
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
}

TEST(Win32Guard, LastErrorOfTheGuardedCodeSurvives) {
    EXPECT_EQ(plGuarded([] { SetLastError(4321); }, nullptr), 1);
    EXPECT_EQ(GetLastError(), 4321u);
}

// A fault that a handler inside the guarded code deals with stays that handler's, as with __try.
TEST(Win32Guard, HandlersInsideTheGuardedCodeComeFirst) {
    BOOL bad = FALSE;
    EXPECT_EQ(plGuarded([&] { bad = IsBadReadPtr(reinterpret_cast<void*>(0x34), 4); }, nullptr), 1);
    EXPECT_TRUE(bad);
    // And after a fault that ended a guard, such handlers still work.
    PlFault fault{};
    EXPECT_EQ(plGuarded([] { *reinterpret_cast<volatile int*>(readAddress()) = 0; }, &fault), 0);
    EXPECT_EQ(fault.write, 1);
    EXPECT_TRUE(IsBadReadPtr(reinterpret_cast<void*>(0x34), 4));
    EXPECT_FALSE(IsBadReadPtr(&fault, sizeof fault));
}

} // namespace
#endif
