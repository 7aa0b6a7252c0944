// The console and Ctrl-C on Windows. Ctrl-C, Ctrl-Break and the console's closing end a run through the
// main loop, so that the summary is still shown. Standard input is read by a thread of its own, since
// neither a console nor a pipe can be asked whether a byte waits in the same way; the main loop takes
// the bytes without ever blocking.
#include "prompt.h"

#include "lang.h"

#include "testhost/files.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace tmhost {

namespace {
std::atomic<bool> requested{false};
std::atomic<bool> inLoad{false};

void restoreConsole();

char loadText[256]; // what Ctrl-C says during the load, made before it can come

void endLoad() {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), loadText, DWORD(std::strlen(loadText)), &written, nullptr);
    restoreConsole(); // ExitProcess runs no destructor
    ExitProcess(130);
}

BOOL WINAPI onConsoleEvent(DWORD) {
    if (inLoad) endLoad();
    requested = true;
    return TRUE;
}

// Output in binary mode: the same bytes as on Linux, UTF-8, each line ending in "\n". A console is
// told the bytes are UTF-8 (and given its own code page back at the end). The C library writes to a
// console unbuffered, a character at a time, and a console shows each half of a letter's UTF-8 as a
// letter of its own: on a console, standard output and error are buffered, and flushed by writeOutput
// and at the end. Its colour comes from the console's text attributes, which every console has: a
// console may take the flag for colour codes and still show them as text (Wine's does), and older ones
// refuse it.
struct ConsoleSetUp {
    ConsoleSetUp() {
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
        DWORD mode = 0;
        const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
        const bool errConsole = err != INVALID_HANDLE_VALUE && err && GetConsoleMode(err, &mode);
        if (errConsole) std::setvbuf(stderr, nullptr, _IOFBF, 1 << 14);
        out = GetStdHandle(STD_OUTPUT_HANDLE);
        console = out != INVALID_HANDLE_VALUE && out && GetConsoleMode(out, &mode);
        if (console) {
            std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
            CONSOLE_SCREEN_BUFFER_INFO info;
            if (GetConsoleScreenBufferInfo(out, &info)) attributes = info.wAttributes;
        }
        if (console || errConsole) {
            codePage = GetConsoleOutputCP();
            SetConsoleOutputCP(CP_UTF8);
        }
    }
    ~ConsoleSetUp() { restore(); }
    void restore() {
        std::fflush(stdout);
        std::fflush(stderr);
        if (console) SetConsoleTextAttribute(out, attributes);
        if (codePage) SetConsoleOutputCP(codePage);
    }
    HANDLE out = nullptr;
    bool console = false;
    WORD attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    UINT codePage = 0;
} consoleSetUp;

void restoreConsole() {
    consoleSetUp.restore();
}

// The console's attributes for the colour codes the bench host writes (output.cpp), over the console's
// own background.
WORD attributesOf(int code) {
    const WORD base = consoleSetUp.attributes;
    const WORD background = base & 0xF0;
    const WORD bright = FOREGROUND_INTENSITY;
    switch (code) {
    case 1:
        return WORD(base | bright);
    case 31:
        return WORD(background | FOREGROUND_RED | bright);
    case 32:
        return WORD(background | FOREGROUND_GREEN | bright);
    case 33:
        return WORD(background | FOREGROUND_RED | FOREGROUND_GREEN | bright);
    case 35:
        return WORD(background | FOREGROUND_RED | FOREGROUND_BLUE | bright);
    case 36:
        return WORD(background | FOREGROUND_GREEN | FOREGROUND_BLUE | bright);
    default:
        return base;
    }
}

struct Input {
    std::mutex lock;
    std::deque<unsigned char> bytes;
    bool ended = false;
    bool reading = false;
};

Input& input() {
    static Input* in = new Input; // the reader thread may outlive main's objects
    return *in;
}

void startReader() {
    Input& in = input();
    if (in.reading) return;
    in.reading = true;
    // Left to end with the process: a read of the console cannot be called off.
    std::thread([&in] {
        HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got) {
            std::lock_guard<std::mutex> hold(in.lock);
            in.bytes.insert(in.bytes.end(), chunk, chunk + got);
        }
        std::lock_guard<std::mutex> hold(in.lock);
        in.ended = true;
    }).detach();
}
} // namespace

// A console, not merely a character device: NUL passes _isatty too.
bool isTerminal(int fd) {
    const DWORD which = fd == 0 ? STD_INPUT_HANDLE : fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    HANDLE h = GetStdHandle(which);
    DWORD mode = 0;
    return fd >= 0 && fd <= 2 && h != INVALID_HANDLE_VALUE && h && GetConsoleMode(h, &mode);
}

bool colourTerminal() {
    return consoleSetUp.console;
}

void writeOutput(const std::string& text) {
    std::fflush(stderr); // said before this, in its order
    std::fflush(stdout);
    if (!consoleSetUp.console) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return;
    }
    auto put = [](const std::string& part) {
        const std::wstring wide = th::toWide(part);
        DWORD written = 0;
        if (!wide.empty())
            WriteConsoleW(consoleSetUp.out, wide.data(), DWORD(wide.size()), &written, nullptr);
    };
    size_t from = 0;
    for (;;) {
        const size_t code = text.find("\033[", from);
        const size_t end = code == std::string::npos ? code : text.find('m', code);
        if (end == std::string::npos) {
            put(text.substr(from));
            return;
        }
        put(text.substr(from, code - from));
        SetConsoleTextAttribute(consoleSetUp.out, attributesOf(std::atoi(text.c_str() + code + 2)));
        from = end + 1;
    }
}

void watchInterrupts() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool interrupted() {
    return requested;
}

void loading(bool on) {
    if (on && !*loadText)
        std::snprintf(loadText, sizeof loadText, "%s\n", tr("tmhost: interrupted while loading the station"));
    inLoad = on;
    if (on && requested) endLoad();
}

int readInputByte(unsigned char* byte) {
    startReader();
    Input& in = input();
    std::lock_guard<std::mutex> hold(in.lock);
    if (!in.bytes.empty()) {
        *byte = in.bytes.front();
        in.bytes.pop_front();
        return 1;
    }
    return in.ended ? -1 : 0;
}

} // namespace tmhost
