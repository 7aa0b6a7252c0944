// The console prompt's line editor, fed keys as the Windows console hands them over, and the text the
// bench host shows: its own UTF-8 as it is, the driver's CP1251 converted.
#include "line_editor.h"
#include "output.h"

#if defined(_WIN32)
#include "console_keys_win32.h"
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tmhost {
namespace {

// The build's narrow literals are CP1251, the driver's: UTF-8 ones are written as u8"".
std::string utf8(const char8_t* text) {
    // In C++20 a u8 literal is made of char8_t and does not convert to const char*. Reading it
    // through a char pointer is allowed, and the string copies the bytes up to the terminating
    // zero, so a text with a zero inside would be cut there.
    return reinterpret_cast<const char*>(text);
}

// One key holds one whole code point, so a character beyond 65536 is a single key here, not two
// UTF-16 halves.
EditKey text(char32_t ch) {
    EditKey k;
    k.kind = EditKey::Text;
    k.ch = ch;
    return k;
}
EditKey key(EditKey::Kind kind) {
    EditKey k;
    k.kind = kind;
    return k;
}

// Keys in a row: "ab" types, "<" ">" move, "^" home, "$" end, "#" backspace, "~" delete, "↑" "↓" up and
// down, "!" Escape, "\n" Enter; control codes as themselves.
std::vector<EditKey> keysOf(const std::u32string& script) {
    std::vector<EditKey> keys;
    // The characters used as marks cannot be typed by a script: a "$" moves the cursor to the end
    // and is never inserted.
    for (char32_t ch : script)
        switch (ch) {
        case U'<':
            keys.push_back(key(EditKey::Left));
            break;
        case U'>':
            keys.push_back(key(EditKey::Right));
            break;
        case U'^':
            keys.push_back(key(EditKey::Home));
            break;
        case U'$':
            keys.push_back(key(EditKey::End));
            break;
        case U'#':
            keys.push_back(key(EditKey::Backspace));
            break;
        case U'~':
            keys.push_back(key(EditKey::Delete));
            break;
        case U'↑':
            keys.push_back(key(EditKey::Up));
            break;
        case U'↓':
            keys.push_back(key(EditKey::Down));
            break;
        case U'!':
            keys.push_back(key(EditKey::Escape));
            break;
        case U'\n':
            keys.push_back(key(EditKey::Enter));
            break;
        default:
            // Control codes such as \x04, \x15 and \x1A arrive as Text keys too, so their meaning
            // is left to the editor under test.
            keys.push_back(text(ch));
        }
    return keys;
}

struct Typed {
    std::vector<std::string> lines; // each line given, in turn
    bool ended = false;             // the input ended
    std::string shown;              // what the line being typed shows at the end (UTF-8)
    // Counted in the text as shown, where a typed Ctrl-Z takes two places: "\x1Aquit" shows as
    // "^Zquit" with the cursor at 6.
    size_t cursor = 0;
};

// Runs a script through a new editor, so no case sees the history of another. begin() comes before
// the first key and again after each finished line.
Typed type(const std::u32string& script) {
    LineEditor editor;
    Typed t;
    editor.begin();
    for (const EditKey& k : keysOf(script)) {
        LineEditor::Result r = editor.press(k);
        if (r == LineEditor::Result::Line) {
            // The line is taken before begin(), which starts the next one empty; the editor's
            // history carries over.
            t.lines.push_back(editor.line());
            editor.begin();
        } else if (r == LineEditor::Result::Ended) {
            // No begin() here, so what was typed is still shown afterwards: Ctrl-Z and Enter leave
            // "^Z" with the cursor at 2. Keys after the end are not pressed.
            t.ended = true;
            break;
        }
    }
    t.shown = utf8Of(editor.shown());
    t.cursor = editor.shownCursor();
    return t;
}

// Two scripts traced: "sttus<<<a" moves the cursor from 5 to 2 and inserts there, giving "status";
// "xstatu^~$s#s" deletes the leading x, then types s, removes it and types it again. The literal
// holding \x07 is split before its b because a hex escape takes every hex digit that follows:
// "\x07b" would be the single character 0x7B.
TEST(LineEditor, EditsLinesAndEndsAsTheWindowsConsoleDoes) {
    const struct {
        const char* name;
        std::u32string script;
        std::vector<std::string> lines;
        bool ended;
        std::string shown;
        size_t cursor;
    } cases[] = {
        {"a line", U"status\n", {"status"}, false, "", 0},
        {"an empty line is a line", U"\n", {""}, false, "", 0},
        {"moving and inserting", U"sttus<<<a\n", {"status"}, false, "", 0},
        {"home, end, backspace, delete", U"xstatu^~$s#s\n", {"status"}, false, "", 0},
        {"Cyrillic and beyond 65536", U"станция 𝄞\n", {utf8(u8"станция 𝄞")}, false, "", 0},
        {"Escape clears the line", U"wrong!right\n", {"right"}, false, "", 0},
        {"Ctrl-U clears the line", U"wrong\x15right\n", {"right"}, false, "", 0},
        {"Ctrl-Z then Enter ends the input", U"\x1A\n", {}, true, "^Z", 2},
        {"a line that begins with Ctrl-Z ends it too", U"\x1Aquit\n", {}, true, "^Zquit", 6},
        {"Ctrl-Z elsewhere is only a character", U"a\x1A\n", {"a\x1A"}, false, "", 0},
        {"Ctrl-Z is shown as ^Z", U"\x1A", {}, false, "^Z", 2},
        {"Ctrl-D on an empty line ends the input", U"one\n\x04", {"one"}, true, "", 0},
        {"Ctrl-D on a line deletes under the cursor", U"abc<<\x04\n", {"ac"}, false, "", 0},
        {"Ctrl-D at the end of a line does nothing", U"abc\x04", {}, false, "abc", 3},
        {"up brings the last line back", U"one\ntwo\n↑↑\n", {"one", "two", "one"}, false, "", 0},
        {"down goes back to the line being typed", U"one\nnew↑↓", {"one"}, false, "new", 3},
        {"up at the oldest stays there", U"one\n↑↑↑", {"one"}, false, "one", 3},
        {"a line repeated is kept once", U"one\none\n↑↑", {"one", "one"}, false, "one", 3},
        {"no history of empty lines", U"one\n\n↑", {"one", ""}, false, "one", 3},
        {"a history line edited is a new line", U"one\n↑#e\n", {"one", "one"}, false, "", 0},
        {"other control codes are not typed",
         U"a\x01\x07"
         U"b\n",
         {"ab"},
         false,
         "",
         0},
        {"the cursor where it was moved", U"abc<<", {}, false, "abc", 1},
    };
    // EXPECT, not ASSERT, lets the remaining cases run after a failure, and the name tells which
    // one failed.
    for (const auto& c : cases) {
        Typed t = type(c.script);
        EXPECT_EQ(t.lines, c.lines) << c.name;
        EXPECT_EQ(t.ended, c.ended) << c.name;
        EXPECT_EQ(t.shown, c.shown) << c.name;
        EXPECT_EQ(t.cursor, c.cursor) << c.name;
    }
}

// With a limit of 2, the third line pushes "one" out. Three presses of up then show "three", "two"
// and again "two", the oldest one left.
TEST(LineEditor, KeepsAHistoryOfItsLimit) {
    LineEditor editor(2);
    for (const char32_t* line : {U"one", U"two", U"three"}) {
        editor.begin();
        for (const EditKey& k : keysOf(std::u32string(line) + U"\n"))
            editor.press(k);
    }
    // Recall is tried on a fresh line, as the last Enter finished the one before.
    editor.begin();
    for (const EditKey& k : keysOf(U"↑↑↑"))
        editor.press(k);
    EXPECT_EQ(utf8Of(editor.shown()), "two");
}

TEST(OutputText, TheHostsUtf8StaysAndTheDriversCp1251IsConverted) {
    EXPECT_EQ(shownText(utf8(u8"plot written to график 1.svg")), utf8(u8"plot written to график 1.svg"));
    // Bytes CF F0 cannot be UTF-8: CF opens a two-byte sequence and F0 is no continuation byte.
    // That is what marks the text as CP1251.
    EXPECT_EQ(shownText("\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0"), utf8(u8"Привет мир"));
    // B9 is a continuation byte with nothing before it, so this is not UTF-8 either.
    EXPECT_EQ(shownText("\xB9 5"), utf8(u8"№ 5"));
    EXPECT_EQ(shownText("ASCII"), "ASCII");
    // Not UTF-8 throughout: a CP1251 text, even where a part of it would pass for UTF-8.
    EXPECT_EQ(shownText("\xD0\xB0 \xE0"), utf8(u8"Р° а"));
    // A file declared windows-1251 is converted whatever its bytes.
    EXPECT_EQ(cp1251ToUtf8("\xD0\xB0"), utf8(u8"Р°"));
    EXPECT_EQ(jsonString(utf8(u8"станция")), "\"" + utf8(u8"станция") + "\"");
}

#if defined(_WIN32)
// The record starts zeroed and the control key state stays 0, so a case gives Ctrl-Z by its
// character 0x1A alone.
INPUT_RECORD press(WORD vk, wchar_t ch, WORD repeat = 1, BOOL down = TRUE) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = repeat;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.uChar.UnicodeChar = ch;
    return r;
}

// Input records as the console hands them over, through the line editor.
TEST(ConsoleKeys, RecordsAsTheConsoleGivesThem) {
    // The arrows case traced: b, Left, a gives "ab"; End, c gives "abc"; Home, Delete leaves "bc";
    // Right, Backspace leaves "c". In the two halves case, D834 and DD1E combine to 0x10000 + 0x34
    // * 0x400 + 0x11E = 0x1D11E.
    const struct {
        const char* name;
        std::vector<INPUT_RECORD> records;
        std::vector<std::string> lines;
        bool ended;
    } cases[] = {
        {"keys down only, Enter",
         {press('A', L'a'), press('A', L'a', 1, FALSE), press(VK_RETURN, L'\r')},
         {"a"},
         false},
        {"a key held repeats", {press('A', L'a', 3), press(VK_RETURN, L'\r')}, {"aaa"}, false},
        {"arrows, Home, Delete and Backspace by their key",
         {press('B', L'b'), press(VK_LEFT, 0), press('A', L'a'), press(VK_END, 0), press('C', L'c'),
          press(VK_HOME, 0), press(VK_DELETE, 0), press(VK_RIGHT, 0), press(VK_BACK, 8),
          press(VK_RETURN, L'\r')},
         {"c"},
         false},
        {"Ctrl and Shift alone give nothing",
         {press(VK_CONTROL, 0), press(VK_SHIFT, 0), press('X', L'x'), press(VK_RETURN, L'\r')},
         {"x"},
         false},
        {"Ctrl-Z then Enter", {press('Z', 0x1A), press(VK_RETURN, L'\r')}, {}, true},
        {"Ctrl-D", {press(VK_CONTROL, 0), press('D', 0x04)}, {}, true},
        {"Escape", {press('A', L'a'), press(VK_ESCAPE, 0x1B), press(VK_RETURN, L'\r')}, {""}, false},
        {"a character in two halves",
         {press(0, 0xD834), press(0, 0xDD1E), press(VK_RETURN, L'\r')},
         {utf8(u8"𝄞")},
         false},
        {"a second half alone is dropped", {press(0, 0xDD1E), press(VK_RETURN, L'\r')}, {""}, false},
        {"Cyrillic", {press(0, L'ж'), press(VK_RETURN, L'\r')}, {utf8(u8"ж")}, false},
        {"up recalls",
         {press('A', L'a'), press(VK_RETURN, L'\r'), press(VK_UP, 0), press(VK_RETURN, L'\r')},
         {"a", "a"},
         false},
    };
    for (const auto& c : cases) {
        // One reader serves all records of a case, since the halves of a character come in
        // separate records and the first must be remembered until the second.
        ConsoleKeys reader;
        LineEditor editor;
        editor.begin();
        // A record may add no key (a release, Shift alone), one, or several: a repeat count of 3
        // gives three.
        std::vector<EditKey> keys;
        for (const INPUT_RECORD& r : c.records)
            reader.add(r, &keys);
        std::vector<std::string> lines;
        bool ended = false;
        for (const EditKey& k : keys) {
            // The same handling as in type(): take the line, begin again, stop at the end of
            // input.
            LineEditor::Result result = editor.press(k);
            if (result == LineEditor::Result::Line) {
                lines.push_back(editor.line());
                editor.begin();
            } else if (result == LineEditor::Result::Ended) {
                ended = true;
                break;
            }
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(ended, c.ended) << c.name;
    }
}
#endif

} // namespace
} // namespace tmhost
