// The line being typed at a console prompt, key by key: editing, history, and the keys that end the
// input. Kept apart from the console so that it can be driven by a test as a console would drive it.
#pragma once

#include <string>
#include <vector>

namespace tmhost {

struct EditKey {
    enum Kind { None, Text, Enter, Backspace, Delete, Left, Right, Home, End, Up, Down, Escape };
    Kind kind = None;
    char32_t ch = 0; // Text: the character; Ctrl-D, Ctrl-U and Ctrl-Z come as their control codes
};

class LineEditor {
  public:
    enum class Result { Editing, Line, Ended };
    explicit LineEditor(size_t historyLimit = 500) : limit_(historyLimit) {}

    // A new, empty line.
    void begin();
    // Enter gives Line; Ctrl-D on an empty line, or Enter on a line that begins with Ctrl-Z (the
    // Windows console's end of input), gives Ended.
    Result press(const EditKey& key);
    // The line just finished (UTF-8).
    std::string line() const { return line_; }
    // The line as shown, control characters as ^X, and where the cursor is in it.
    std::u32string shown() const;
    size_t shownCursor() const;

  private:
    std::u32string text_;
    size_t cursor_ = 0;
    std::string line_;
    std::vector<std::u32string> history_;
    size_t recalled_ = 0;  // history_.size() while the line is a new one
    std::u32string draft_; // the new line, kept while the history is browsed
    size_t limit_;
};

std::string utf8Of(const std::u32string& text);

} // namespace tmhost
