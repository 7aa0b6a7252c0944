// The prompt without a line editor: whole lines from standard input.
#include "prompt.h"

#include "output.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace tmhost {

namespace {

class PlainPrompt : public Prompt {
  public:
    explicit PlainPrompt(const std::string& text) : text_(text) { show(); }
    bool poll(std::vector<std::string>* lines) override {
        pollfd p{0, POLLIN, 0};
        while (open_ && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP))) {
            char chunk[4096];
            ssize_t n = ::read(0, chunk, sizeof chunk);
            if (n <= 0) {
                open_ = false;
                break;
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (chunk[i] != '\n') {
                    if (partial_.size() < 65536) partial_ += chunk[i];
                    continue;
                }
                lines->push_back(partial_);
                partial_.clear();
                show();
            }
        }
        return open_;
    }

  private:
    void show() {
        Output::get().locked([&] {
            std::fputs(text_.c_str(), stderr);
            std::fflush(stderr);
        });
    }
    std::string text_, partial_;
    bool open_ = true;
};

} // namespace

std::unique_ptr<Prompt> makePrompt(const std::string& text) {
    return std::make_unique<PlainPrompt>(text);
}

} // namespace tmhost
