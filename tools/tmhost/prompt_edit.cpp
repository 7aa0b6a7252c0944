// The prompt over libedit's line editor. libedit reads its characters through getInput, which runs the
// host's loop until a key arrives and writes the events that came meanwhile above the line being typed.
#include "prompt.h"

#include "output.h"

#include <cstdio>
#include <cstdlib>
#include <editline/readline.h>

namespace tmhost {

namespace {

class EditPrompt;
EditPrompt* active = nullptr;

class EditPrompt : public Prompt {
  public:
    explicit EditPrompt(const std::string& text) : text_(text) {
        rl_catch_signals = 0;
        rl_getc_function = getInput;
        stifle_history(500);
        active = this;
    }
    ~EditPrompt() override {
        held_.stop();
        flush(false);
        active = nullptr;
    }

    bool readLine(std::string* line, const std::function<bool()>& idle) override {
        idle_ = &idle;
        stopped_ = false;
        char* text = readline(text_.c_str());
        idle_ = nullptr;
        if (!text) return false;
        if (*text) add_history(text);
        *line = text;
        std::free(text);
        return !stopped_;
    }

  private:
    static int getInput(FILE*) { return active ? active->next() : EOF; }

    int next() {
        for (;;) {
            flush(true);
            if (stopped_) return EOF;
            unsigned char byte;
            int got = readInputByte(&byte);
            if (got > 0) return byte;
            if (got < 0 || !idle_ || !(*idle_)()) {
                stopped_ = true;
                return EOF;
            }
        }
    }

    // The events that came since the last key, above the prompt, and the prompt with its line again.
    void flush(bool redraw) {
        std::string text;
        if (!held_.take(&text)) return;
        std::fputs("\r\033[K", stdout);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        if (redraw) rl_forced_update_display();
    }

    std::string text_;
    const std::function<bool()>* idle_ = nullptr;
    bool stopped_ = false;
    HeldOutput held_; // events from any thread wait here; only this thread touches libedit
};

} // namespace

std::unique_ptr<Prompt> makePrompt(const std::string& text) {
    return std::make_unique<EditPrompt>(text);
}

} // namespace tmhost
