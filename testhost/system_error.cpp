#include "testhost/system_error.h"

#include "testhost/files.h"

#if defined(_WIN32)
#include <winsock2.h>
// after winsock2.h
#include <windows.h>
#else
#include <cstring>
#endif

namespace th {

#if defined(_WIN32)
namespace {
// Words for the Winsock codes a UDP socket meets, where a system has no message text for them (Wine has
// none): the same words as the POSIX build shows.
const char* winsockWords(unsigned long code) {
    static const struct {
        unsigned long code;
        const char* words;
    } kWords[] = {{WSAEADDRINUSE, "Address already in use"},
                  {WSAEADDRNOTAVAIL, "Cannot assign requested address"},
                  {WSAEACCES, "Permission denied"},
                  {WSAEAFNOSUPPORT, "Address family not supported by protocol"},
                  {WSAEINVAL, "Invalid argument"},
                  {WSAEMFILE, "Too many open files"},
                  {WSAENOBUFS, "No buffer space available"},
                  {WSAENETDOWN, "Network is down"},
                  {WSAENETUNREACH, "Network is unreachable"},
                  {WSAEHOSTUNREACH, "No route to host"},
                  {WSAECONNRESET, "Connection reset by peer"},
                  {WSAEMSGSIZE, "Message too long"},
                  {WSANOTINITIALISED, "Winsock is not started"},
                  {WSAVERNOTSUPPORTED, "Winsock 2.2 is not supported"},
                  {WSASYSNOTREADY, "The network subsystem is not ready"}};
    for (const auto& w : kWords)
        if (w.code == code) return w.words;
    return nullptr;
}
} // namespace
#endif

std::string systemErrorText(unsigned long code) {
#if defined(_WIN32)
    // Wide, then UTF-8: the text is right whatever the system's code page.
    wchar_t wide[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  DWORD(code), 0, wide, DWORD(sizeof wide / sizeof wide[0]), nullptr);
    std::string text = toUtf8(wide, length);
    if (text.empty() && winsockWords(code)) text = winsockWords(code);
#else
    std::string text = std::strerror(int(code));
#endif
    // One line without the sentence's full stop, to follow a colon in the bench host's own lines.
    for (char& ch : text)
        if (ch == '\r' || ch == '\n') ch = ' ';
    while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

} // namespace th
