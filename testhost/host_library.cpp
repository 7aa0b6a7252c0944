// Where Windows looks for a DLL a program loads by name (the standard search order, safe mode): the
// program's folder, the system folders, the Windows folder, the current folder, then PATH.
#include "testhost/host_library.h"

#if defined(_WIN32)
#include <windows.h>

#include <mutex>
#include <vector>
#endif

namespace th {

#if defined(_WIN32)

namespace {

constexpr const wchar_t* kFile = L"QVSHARE.dll";

std::string utf8(const std::wstring& text) {
    if (text.empty()) return "";
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// A folder the system reports through a call of the GetSystemDirectoryW kind.
template <typename Call> std::wstring folder(Call call) {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        UINT n = call(buffer.data(), UINT(buffer.size()));
        if (n == 0) return L"";
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(n + 1);
    }
}

std::wstring programFolder() {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return L"";
        if (n < buffer.size()) {
            std::wstring path(buffer.data(), n);
            size_t slash = path.find_last_of(L"\\/");
            return slash == std::wstring::npos ? L"" : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

void lookedIn(HostLibraryFault& f) {
    std::wstring windows = folder([](wchar_t* b, UINT n) { return GetWindowsDirectoryW(b, n); });
    f.programFolder = utf8(programFolder());
    f.system = {utf8(folder([](wchar_t* b, UINT n) { return GetSystemDirectoryW(b, n); })),
                utf8(windows) + "\\system", utf8(windows)};
    f.currentFolder = utf8(folder([](wchar_t* b, UINT n) { return GetCurrentDirectoryW(n, b); }));
    DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(n, L'\0');
    if (n) path.resize(GetEnvironmentVariableW(L"PATH", path.data(), n));
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find(L';', at);
        if (end == std::wstring::npos) end = path.size();
        if (end > at) f.path.push_back(utf8(path.substr(at, end - at)));
        at = end + 1;
    }
}

std::string searched(const HostLibraryFault& f) {
    std::string out = f.programFolder + " (the program's folder), ";
    for (const std::string& s : f.system)
        out += s + ", ";
    out += f.currentFolder + " (the current folder)";
    for (size_t i = 0; i < f.path.size(); ++i)
        out += (i ? "; " : ", and PATH: ") + f.path[i];
    return out;
}

struct Loaded {
    std::once_flag once;
    HMODULE module = nullptr;
    HostLibraryFault fault;
    std::string problem;
};

Loaded& loaded() {
    static Loaded l;
    std::call_once(l.once, [] {
        l.module = LoadLibraryW(kFile);
        if (l.module) return;
        DWORD error = GetLastError();
        l.fault.error = error;
        if (error == ERROR_MOD_NOT_FOUND) {
            l.fault.kind = HostLibraryFault::kNotFound;
            lookedIn(l.fault);
            l.problem =
                "QVSHARE.dll, the host library the bench host and the driver need, is not found; looked in " +
                searched(l.fault) + ". It is in the release archive's bench-only\\ folder, beside tmhost.exe";
        } else {
            l.fault.kind = HostLibraryFault::kCannotLoad;
            l.problem = "cannot load QVSHARE.dll (error " + std::to_string(error) + ")";
        }
    });
    return l;
}

} // namespace

std::string hostLibraryProblem() {
    return loaded().problem;
}

const HostLibraryFault& hostLibraryFault() {
    return loaded().fault;
}

void* hostLibraryCall(const char* name) {
    HMODULE module = loaded().module;
    return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}

#else

std::string hostLibraryProblem() {
    return "";
}

const HostLibraryFault& hostLibraryFault() {
    static const HostLibraryFault none;
    return none;
}

void* hostLibraryCall(const char*) {
    return nullptr;
}

#endif

} // namespace th
