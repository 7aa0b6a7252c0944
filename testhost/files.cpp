#include "testhost/files.h"

#if defined(_WIN32)
#include <windows.h>
// after windows.h
#include <shellapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace th {

#if defined(_WIN32)
std::wstring toWide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], n);
    return wide;
}

std::string toUtf8(const wchar_t* wide, size_t length) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, int(length), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, int(length), &text[0], n, nullptr, nullptr);
    return text;
}

std::string toUtf8(const std::wstring& wide) {
    return toUtf8(wide.data(), wide.size());
}

std::string programFile() {
    std::wstring own(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, &own[0], DWORD(own.size()));
    return n > 0 && n < own.size() ? toUtf8(own.data(), n) : std::string();
}

std::FILE* openFile(const std::string& path, const char* mode) {
    return _wfopen(toWide(path).c_str(), toWide(mode).c_str());
}

bool isFile(const std::string& path) {
    DWORD attributes = GetFileAttributesW(toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    for (int i = 0; i < count; ++i)
        args.push_back(toUtf8(std::wstring(wide[i])));
    LocalFree(wide);
    return args;
}
#else
std::FILE* openFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}
#endif

bool readFile(const std::string& path, std::string* bytes) {
    std::FILE* f = openFile(path, "rb");
    if (!f) return false;
    bytes->clear();
    char chunk[65536];
#if defined(_WIN32)
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes->append(chunk, got);
    bool ok = !std::ferror(f);
#else
    // read(2), not fread: a signal's handler runs while a read from a pipe waits, also under
    // ThreadSanitizer, which holds signals back until a stdio call returns.
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fileno(f), chunk, sizeof chunk);
        if (got > 0) {
            bytes->append(chunk, (size_t)got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
#endif
    std::fclose(f);
    return ok;
}

} // namespace th
