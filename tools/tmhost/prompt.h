// The operator's prompt: line editing and history where the build has libedit, a plain line reader
// otherwise. Output scrolls above the line being typed.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tmhost {

class Prompt {
  public:
    virtual ~Prompt() = default;
    // Reads what the keyboard has sent without waiting; complete lines go to `lines`. false once the
    // input has ended (Ctrl-D on an empty line, or the end of a pipe).
    virtual bool poll(std::vector<std::string>* lines) = 0;
};

std::unique_ptr<Prompt> makePrompt(const std::string& text);

// Ctrl-C and termination requests, noted for the main loop.
void watchInterrupts();
bool interrupted();

} // namespace tmhost
