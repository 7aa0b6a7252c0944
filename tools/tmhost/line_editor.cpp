/*
 * Applies one key at a time to a line held as code points, with a cursor between 0 and the line's
 * length, and converts the line to UTF-8 when Enter finishes it. Finished lines go into a bounded
 * history that Up and Down browse. Enter leaves the text and the history position as they were, so
 * begin() has to come before the next line.
 */
#include "line_editor.h"

namespace tmhost {

namespace {
constexpr char32_t kCtrlD = 0x04, kCtrlU = 0x15, kCtrlZ = 0x1A;
constexpr size_t kMaxLine = 65536;
} // namespace

std::string utf8Of(const std::u32string& text) {
    std::string out;
    for (char32_t cp : text) {
        // Surrogates have no valid UTF-8 form, so each becomes U+FFFD, written as three bytes.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD; // a lone surrogate
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            // U+0416 gives 0xD0 here and 0x96 from the next line.
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

void LineEditor::begin() {
    text_.clear();
    cursor_ = 0;
    draft_.clear();
    recalled_ = history_.size();
}

LineEditor::Result LineEditor::press(const EditKey& key) {
    switch (key.kind) {
    case EditKey::Text:
        if (key.ch == kCtrlD) {
            if (text_.empty()) return Result::Ended;
            if (cursor_ < text_.size()) text_.erase(cursor_, 1);
        } else if (key.ch == kCtrlU) {
            text_.clear();
            // Ctrl-Z is kept as text because Enter looks for it at the start; other control codes
            // are dropped. The limit counts code points, not bytes.
            cursor_ = 0;
        } else if ((key.ch >= 0x20 || key.ch == kCtrlZ) && text_.size() < kMaxLine) {
            text_.insert(text_.begin() + std::ptrdiff_t(cursor_), key.ch);
            ++cursor_;
        }
        break;
    case EditKey::Enter:
        // Returns before line_ and the history are touched.
        if (!text_.empty() && text_[0] == kCtrlZ) return Result::Ended;
        line_ = utf8Of(text_);
        // Only a repeat of the newest entry is skipped: A, B, A keeps all three.
        if (!text_.empty() && (history_.empty() || history_.back() != text_)) {
            history_.push_back(text_);
            if (history_.size() > limit_) history_.erase(history_.begin());
        }
        return Result::Line;
    case EditKey::Backspace:
        if (cursor_ > 0) text_.erase(--cursor_, 1);
        break;
    case EditKey::Delete:
        if (cursor_ < text_.size()) text_.erase(cursor_, 1);
        break;
    case EditKey::Left:
        if (cursor_ > 0) --cursor_;
        break;
    case EditKey::Right:
        if (cursor_ < text_.size()) ++cursor_;
        break;
    case EditKey::Home:
        cursor_ = 0;
        break;
    case EditKey::End:
        cursor_ = text_.size();
        break;
    case EditKey::Up:
    case EditKey::Down: {
        if (key.kind == EditKey::Up ? recalled_ == 0 : recalled_ >= history_.size()) break;
        // Leaving the new line saves it. With two entries, Up goes from 2 to 1 and Down returns to
        // 2, which restores the draft. Edits to a recalled entry change only the copy in text_ and
        // are lost on the next move.
        if (recalled_ == history_.size()) draft_ = text_;
        if (key.kind == EditKey::Up)
            --recalled_;
        else
            ++recalled_;
        text_ = recalled_ == history_.size() ? draft_ : history_[recalled_];
        cursor_ = text_.size();
        break;
    }
    case EditKey::Escape: // the Windows console's: the line is cleared
        text_.clear();
        cursor_ = 0;
        break;
    case EditKey::None:
        break;
    }
    return Result::Editing;
}

std::u32string LineEditor::shown() const {
    std::u32string out;
    for (char32_t ch : text_)
        if (ch < 0x20) {
            out += U'^';
            // Ctrl-Z, 0x1A, becomes 0x5A, the letter Z.
            out += char32_t(ch + 0x40);
        } else {
            out += ch;
        }
    return out;
}

size_t LineEditor::shownCursor() const {
    size_t at = 0;
    // Must count widths as shown() writes them: after Ctrl-Z and one letter the cursor is at 3.
    for (size_t i = 0; i < cursor_; ++i)
        at += text_[i] < 0x20 ? 2 : 1;
    return at;
}

} // namespace tmhost
