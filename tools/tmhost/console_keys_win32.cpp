/*
 * Turns console key presses into the line editor's keys, appended in the order they arrive, and
 * keeps only a pending first half of a two-part character between calls, so one object must see
 * the records in sequence.
 */
#include "console_keys_win32.h"

namespace tmhost {

void ConsoleKeys::add(const INPUT_RECORD& record, std::vector<EditKey>* keys) {
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    EditKey key;
    const wchar_t ch = k.uChar.UnicodeChar;
    if (ch >= 0xD800 && ch <= 0xDBFF) {
        high_ = ch;
        return;
    }
    if (ch >= 0xDC00 && ch <= 0xDFFF) {
        if (!high_) return;
        key.kind = EditKey::Text;
        // 0xD83D followed by 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        key.ch = 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (char32_t(ch) - 0xDC00);
    } else if (ch == L'\r' || ch == L'\n') {
        key.kind = EditKey::Enter;
    } else if (ch == 8 || ch == 0x7F) {
        key.kind = EditKey::Backspace;
    } else if (ch == 0x1B) {
        key.kind = EditKey::Escape;
    } else if (ch >= 0x20 || ch == 0x04 || ch == 0x15 || ch == 0x1A) {
        key.kind = EditKey::Text;
        key.ch = ch;
    } else if (!ch) {
        switch (k.wVirtualKeyCode) {
        case VK_LEFT:
            key.kind = EditKey::Left;
            break;
        case VK_RIGHT:
            key.kind = EditKey::Right;
            break;
        case VK_HOME:
            key.kind = EditKey::Home;
            break;
        case VK_END:
            key.kind = EditKey::End;
            break;
        case VK_UP:
            key.kind = EditKey::Up;
            break;
        case VK_DOWN:
            key.kind = EditKey::Down;
            break;
        case VK_DELETE:
            key.kind = EditKey::Delete;
            break;
        default:
            break;
        }
    }
    // A press that gets this far drops a pending first half, even if it gives no key; key releases
    // returned earlier and leave it alone.
    high_ = 0;
    if (key.kind == EditKey::None) return;
    // A repeat count of 0 still gives one key.
    for (WORD n = 0; n < (k.wRepeatCount ? k.wRepeatCount : 1); ++n)
        keys->push_back(key);
}

} // namespace tmhost
