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
std::atomic<bool> inLoad{false};

void endLoad() {
    static const char kText[] = "tmhost: interrupted while loading the station\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kText, sizeof kText - 1, &written, nullptr);
    ExitProcess(130);
}

BOOL WINAPI onConsoleEvent(DWORD) {
    if (inLoad) endLoad();
    requested = true;
    return TRUE;
}

// Output in binary mode: the same bytes as on Linux, each line ending in "\n"; colour through the
// console's own escape handling where it has it.
struct ConsoleSetUp {
    ConsoleSetUp() {
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode))
            SetConsoleMode(out, mode | 0x0004); // ENABLE_VIRTUAL_TERMINAL_PROCESSING
        SetConsoleOutputCP(CP_UTF8);            // everything shown is UTF-8, the driver's texts converted
    }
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

void watchInterrupts() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool interrupted() {
    return requested;
}

void loading(bool on) {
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
