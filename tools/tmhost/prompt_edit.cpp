// The prompt over libedit's line editor, driven a character at a time so the host's loop keeps running.
#include "prompt.h"

#include "output.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <editline/readline.h>

namespace tmhost {

namespace {

std::vector<std::string> pendingLines;
bool inputEnded = false;

void onLine(char* line) {
    if (!line) {
        inputEnded = true;
        return;
    }
    if (*line) add_history(line);
    pendingLines.emplace_back(line);
    std::free(line);
}

bool stdinReady() {
    pollfd p{0, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP));
}

class EditPrompt : public Prompt {
  public:
    explicit EditPrompt(const std::string& text) : text_(text) {
        Output::get().locked([&] {
            rl_catch_signals = 0;
            rl_callback_handler_install(text_.c_str(), onLine);
        });
        // Each event clears the line being typed, is written, and the line comes back below it.
        Output::get().setWriter([](const std::string& out) {
            std::fputs("\r\033[K", stdout);
            std::fwrite(out.data(), 1, out.size(), stdout);
            std::fflush(stdout);
            rl_forced_update_display();
        });
    }
    ~EditPrompt() override {
        Output::get().setWriter(nullptr);
        Output::get().locked([] {
            rl_callback_handler_remove();
            std::fputs("\n", stdout);
            std::fflush(stdout);
        });
    }
    bool poll(std::vector<std::string>* lines) override {
        Output::get().locked([&] {
            for (int n = 0; n < 4096 && !inputEnded && stdinReady(); ++n)
                rl_callback_read_char();
            lines->swap(pendingLines);
            pendingLines.clear();
        });
        return !inputEnded;
    }

  private:
    std::string text_;
};

} // namespace

std::unique_ptr<Prompt> makePrompt(const std::string& text) {
    return std::make_unique<EditPrompt>(text);
}

} // namespace tmhost
