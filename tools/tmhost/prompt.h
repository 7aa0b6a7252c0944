// The operator's prompt: line editing and history where the build has libedit, a plain line reader
// otherwise. While it waits for a line, the host's loop keeps running and output scrolls above the line
// being typed.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tmhost {

class Prompt {
  public:
    virtual ~Prompt() = default;
    // Waits for one line, calling idle() (a slice of the host's loop) while none is complete. false when
    // the input has ended (Ctrl-D, the end of a pipe) or idle() returned false.
    virtual bool readLine(std::string* line, const std::function<bool()>& idle) = 0;
};

std::unique_ptr<Prompt> makePrompt(const std::string& text);

// The terminal and the process's signals, kept apart from the rest for other systems' builds.
bool isTerminal(int fd);
// Ctrl-C and termination requests, noted for the main loop.
void watchInterrupts();
bool interrupted();
// While a station loads (the file read, checked and attached), an interrupt ends the process at once,
// exit status 130: nothing runs yet that a summary would report, and a large station can take long.
void loading(bool on);
// One byte of standard input if one is waiting: 1 with it, 0 when none is, -1 at the end of input.
int readInputByte(unsigned char* byte);
// One line of standard input (without its line end), calling idle() while none is complete. false at
// the end of input (*ended set) or when idle() returned false.
bool readInputLine(std::string* line, const std::function<bool()>& idle, bool* ended = nullptr);

} // namespace tmhost
