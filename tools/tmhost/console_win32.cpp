// The console and Ctrl-C on Windows. Ctrl-C, Ctrl-Break and the console's closing end a run through the
// main loop, so that the summary is still shown. Standard input is read by a thread of its own, since
// neither a console nor a pipe can be asked whether a byte waits in the same way; the main loop takes
// the bytes without ever blocking.
#include "prompt.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace tmhost {

namespace {
std::atomic<bool> requested{false};

BOOL WINAPI onConsoleEvent(DWORD) {
    requested = true;
    return TRUE;
}

constexpr DWORD kVirtualTerminal = 0x0004; // ENABLE_VIRTUAL_TERMINAL_PROCESSING

// Output in binary mode: the same bytes as on Linux, UTF-8, each line ending in "\n". A console is
// told the bytes are UTF-8 (and given its own code page back at the end); colour only where the console
// takes colour codes, which older consoles do not.
struct ConsoleSetUp {
    ConsoleSetUp() {
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (out == INVALID_HANDLE_VALUE || !out || !GetConsoleMode(out, &mode)) return;
        codePage = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
        DWORD now = 0;
        colour = SetConsoleMode(out, mode | kVirtualTerminal) && GetConsoleMode(out, &now) &&
                 (now & kVirtualTerminal);
    }
    ~ConsoleSetUp() {
        if (codePage) SetConsoleOutputCP(codePage);
    }
    UINT codePage = 0;
    bool colour = false;
} consoleSetUp;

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
    return consoleSetUp.colour;
}

void watchInterrupts() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool interrupted() {
    return requested;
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
