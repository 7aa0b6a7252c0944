// The prompt without a line editor: whole lines from standard input.
#include "prompt.h"

#include "output.h"

#include <cstdio>

namespace tmhost {

namespace {

class PlainPrompt : public Prompt {
  public:
    explicit PlainPrompt(const std::string& text) : text_(text) {}
    bool readLine(std::string* line, const std::function<bool()>& idle) override {
        Output::get().locked([&] {
            std::fputs(text_.c_str(), stderr);
            std::fflush(stderr);
        });
        return readInputLine(line, idle);
    }

  private:
    std::string text_;
};

} // namespace

std::unique_ptr<Prompt> makePrompt(const std::string& text) {
    return std::make_unique<PlainPrompt>(text);
}

} // namespace tmhost
