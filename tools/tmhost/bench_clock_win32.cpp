// The bench clock of the Windows build: the model of the Linux build's emulated machine, inside this
// process. The system clock starts at the PC's time and runs on a steady counter from there, so that a
// step of the PC's own clock meanwhile does not reach it; SetSystemTime moves it, and decode holds it at
// each packet's capture time. The tick counter is the PC's plus what `advance` added. The driver and the
// reference library reach both through their import tables, pointed here right after the driver is loaded
// (testhost/pe_imports_win32.cpp); the DLL files are never changed.
#include "bench_clock.h"
#include "lang.h"

#include "testhost/files.h"
#include "testhost/pe_imports.h"
#include "testhost/testhost.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

namespace tmhost {

namespace {

constexpr int64_t kFileTimeAt1970Ms = 11644473600000LL; // FILETIME counts 100 ns from 1601

std::atomic<bool> allowReal{false};

// The PC's own clock, through this program's import table, which is never rewritten.
int64_t systemMs() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return int64_t((uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) / 10000) - kFileTimeAt1970Ms;
}

// The PC's time when first asked, carried on by the steady counter.
int64_t steadyPcMs() {
    using namespace std::chrono;
    static const int64_t startPc = systemMs();
    static const steady_clock::time_point start = steady_clock::now();
    return startPc + duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// As the emulated machine keeps it: its value times two plus a frozen flag, read without a lock by every
// packet's time stamp. Frozen, the value is the time; else the offset to steadyPcMs.
std::atomic<int64_t> clockWord{0};
std::mutex setMutex;
std::atomic<int64_t> tickOffset{0};
std::atomic<uint32_t> setCalls{0};

void storeClock(int64_t value, bool frozen) {
    clockWord.store(value * 2 + (frozen ? 1 : 0), std::memory_order_release);
}

int64_t benchMs() {
    const int64_t word = clockWord.load(std::memory_order_acquire);
    return word & 1 ? word >> 1 : steadyPcMs() + (word >> 1);
}

// Moves the clock to `ms`, frozen or running as it is.
void moveBench(int64_t ms) {
    const int64_t word = clockWord.load(std::memory_order_relaxed);
    if (word & 1)
        storeClock(ms, true);
    else
        storeClock(ms - steadyPcMs(), false);
}

// The driver sets it.
void setBench(int64_t ms) {
    std::lock_guard<std::mutex> lock(setMutex);
    moveBench(ms);
    ++setCalls;
}

void toSystemTime(int64_t unixMs, SYSTEMTIME* out) {
    const uint64_t t = uint64_t(unixMs + kFileTimeAt1970Ms) * 10000;
    FILETIME ft{DWORD(t), DWORD(t >> 32)};
    if (!FileTimeToSystemTime(&ft, out)) *out = SYSTEMTIME{};
}

bool fromSystemTime(const SYSTEMTIME* in, int64_t* unixMs) {
    FILETIME ft;
    if (!in || !SystemTimeToFileTime(in, &ft)) { // it checks the fields as SetSystemTime does
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *unixMs = int64_t((uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) / 10000) - kFileTimeAt1970Ms;
    return true;
}

// ---- the calls the driver makes --------------------------------------------------------------------

void WINAPI benchGetSystemTime(SYSTEMTIME* out) {
    if (out) toSystemTime(benchMs(), out);
}

void WINAPI benchGetLocalTime(SYSTEMTIME* out) {
    if (!out) return;
    SYSTEMTIME gmt;
    toSystemTime(benchMs(), &gmt);
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &gmt, out)) *out = gmt;
}

bool mayMoveClock() {
    if (clockRights() == ClockRights::Granted) return true;
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return false;
}

BOOL WINAPI benchSetSystemTime(const SYSTEMTIME* in) {
    int64_t ms;
    if (!fromSystemTime(in, &ms) || !mayMoveClock()) return FALSE;
    setBench(ms);
    return TRUE;
}

BOOL WINAPI benchSetLocalTime(const SYSTEMTIME* in) {
    SYSTEMTIME gmt;
    int64_t ms;
    if (!in || !TzSpecificLocalTimeToSystemTime(nullptr, in, &gmt) || !fromSystemTime(&gmt, &ms) ||
        !mayMoveClock())
        return FALSE;
    setBench(ms);
    return TRUE;
}

// The native call beneath SetSystemTime: 100 ns units since 1601.
LONG WINAPI benchNtSetSystemTime(const LARGE_INTEGER* in, LARGE_INTEGER* old) {
    const LONG kInvalidParameter = LONG(0xC000000D), kPrivilegeNotHeld = LONG(0xC0000061);
    if (old) old->QuadPart = (benchMs() + kFileTimeAt1970Ms) * 10000;
    if (!in) return 0;
    if (in->QuadPart < 0) return kInvalidParameter;
    if (clockRights() != ClockRights::Granted) return kPrivilegeNotHeld;
    setBench(in->QuadPart / 10000 - kFileTimeAt1970Ms);
    return 0;
}

// What the bench clock does not model (its rate, the time zone) is refused as a token without the
// privilege refuses it; the PC's settings are never reached.
BOOL WINAPI benchSetSystemTimeAdjustment(DWORD, BOOL) {
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
}

BOOL WINAPI benchSetTimeZone(const void*) {
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
}

DWORD WINAPI benchGetTickCount() {
    return GetTickCount() + DWORD(tickOffset.load(std::memory_order_relaxed));
}

const BenchCall kTimeCalls[] = {
    {"GetSystemTime", reinterpret_cast<void*>(&benchGetSystemTime)},
    {"GetLocalTime", reinterpret_cast<void*>(&benchGetLocalTime)},
    {"SetSystemTime", reinterpret_cast<void*>(&benchSetSystemTime)},
    {"SetLocalTime", reinterpret_cast<void*>(&benchSetLocalTime)},
    {"NtSetSystemTime", reinterpret_cast<void*>(&benchNtSetSystemTime)},
    {"ZwSetSystemTime", reinterpret_cast<void*>(&benchNtSetSystemTime)},
    {"SetSystemTimeAdjustment", reinterpret_cast<void*>(&benchSetSystemTimeAdjustment)},
    {"SetTimeZoneInformation", reinterpret_cast<void*>(&benchSetTimeZone)},
    {"SetDynamicTimeZoneInformation", reinterpret_cast<void*>(&benchSetTimeZone)},
    {"GetTickCount", reinterpret_cast<void*>(&benchGetTickCount)},
};

// Every bench call with the system's own function it stands for, found as the loader finds it.
struct Redirect {
    const char* name;
    void* replacement;
    std::vector<void*> system; // its address in each system library that exports it
};

std::vector<Redirect>& redirects();

// A library asking for a system function by name gets the bench's too.
FARPROC WINAPI benchGetProcAddress(HMODULE module, LPCSTR name) {
    FARPROC found = GetProcAddress(module, name);
    if (!found) return found;
    for (const Redirect& r : redirects())
        for (void* s : r.system)
            if (s == reinterpret_cast<void*>(found)) return reinterpret_cast<FARPROC>(r.replacement);
    return found;
}

std::vector<Redirect>& redirects() {
    static std::vector<Redirect> all = [] {
        std::vector<BenchCall> calls(std::begin(kTimeCalls), std::end(kTimeCalls));
        size_t tokenCount = 0;
        const BenchCall* token = benchTokenCalls(&tokenCount);
        calls.insert(calls.end(), token, token + tokenCount);
        calls.push_back({"GetProcAddress", reinterpret_cast<void*>(&benchGetProcAddress)});
        std::vector<Redirect> out;
        const char* const libraries[] = {"kernel32.dll", "kernelbase.dll", "advapi32.dll", "ntdll.dll"};
        for (const BenchCall& c : calls) {
            Redirect r{c.name, c.replacement, {}};
            for (const char* library : libraries)
                if (HMODULE m = GetModuleHandleA(library))
                    if (FARPROC f = GetProcAddress(m, c.name)) r.system.push_back(reinterpret_cast<void*>(f));
            out.push_back(r);
        }
        return out;
    }();
    return all;
}

bool systemLibrary(const char* dll) {
    std::string name(dll);
    for (char& ch : name)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return name == "kernel32.dll" || name == "kernelbase.dll" || name == "advapi32.dll" ||
           name == "ntdll.dll" || name.rfind("api-ms-win-", 0) == 0 || name.rfind("ext-ms-win-", 0) == 0;
}

const Redirect* redirectOf(void* address) {
    for (const Redirect& r : redirects())
        for (void* s : r.system)
            if (s == address) return &r;
    return nullptr;
}

// Points every slot of `module` through which it calls a system time or token function at the bench's,
// then reads the tables again: a slot still holding such a function (imported by ordinal, say) fails.
bool redirectModule(HMODULE module, const std::string& name, std::string* error) {
    bool written = true;
    std::string why;
    bool read = th::forEachImport(
        module,
        [&](const th::ImportSlot& s) {
            if (!s.function || !systemLibrary(s.dll)) return;
            for (const Redirect& r : redirects())
                if (std::strcmp(r.name, s.function) == 0 && *s.slot != r.replacement) {
                    if (!th::rewriteSlot(s.slot, r.replacement)) {
                        written = false;
                        why = trf("%s %s: its slot cannot be written", s.dll, s.function);
                    }
                }
        },
        &why);
    std::string left;
    if (read && written)
        read = th::forEachImport(
            module,
            [&](const th::ImportSlot& s) {
                if (const Redirect* r = redirectOf(*s.slot)) left = std::string(s.dll) + " " + r->name;
            },
            &why);
    if (read && written && left.empty()) return true;
    *error = name + ": " + (!left.empty() ? trf("%s still reaches the system", left.c_str()) : why);
    return false;
}

HMODULE moduleOf(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(address), &module);
    return module;
}

std::string fileOf(HMODULE module) {
    wchar_t path[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH * 2 - 1);
    std::string p = th::toUtf8(path, n);
    size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace

void setAllowClock(bool allow) {
    allowReal = allow;
}

bool realClock() {
    return allowReal;
}

int64_t benchClockMs() {
    return allowReal ? systemMs() : benchMs();
}

void benchSetClockMs(int64_t unixMs) {
    if (allowReal) return; // the PC's own clock is never set by the bench host
    std::lock_guard<std::mutex> lock(setMutex);
    storeClock(unixMs, true);
}

void benchAdvanceClockMs(int64_t ms) {
    if (allowReal) return;
    std::lock_guard<std::mutex> lock(setMutex);
    moveBench(benchMs() + ms);
}

uint32_t benchSetCalls() {
    return setCalls;
}

bool advanceTickMs(int64_t ms) {
    if (allowReal) return false;
    tickOffset += ms;
    return true;
}

bool attachBenchClock(std::string* error) {
    if (allowReal) return true;
    {
        // A fresh machine, as the emulated one is at each run: at the PC's time, the tick as the PC's.
        std::lock_guard<std::mutex> lock(setMutex);
        storeClock(systemMs() - steadyPcMs(), false);
        tickOffset = 0;
        setCalls = 0;
    }
    resetBenchToken();
    HMODULE driver = moduleOf(reinterpret_cast<const void*>(th::driver().init));
    if (!driver) {
        *error = tr("the driver's module is not found");
        return false;
    }
    // The driver, and the host's library it imports (QVSHARE.dll): what it reads of the time is the PC's.
    std::vector<HMODULE> modules{driver};
    std::string why;
    th::forEachImport(
        driver,
        [&](const th::ImportSlot& s) {
            if (_stricmp(s.dll, "QVSHARE.dll") != 0) return;
            HMODULE m = GetModuleHandleA(s.dll);
            if (m && std::find(modules.begin(), modules.end(), m) == modules.end()) modules.push_back(m);
        },
        &why);
    for (HMODULE m : modules)
        if (!redirectModule(m, fileOf(m), error)) return false;
    return true;
}

} // namespace tmhost
