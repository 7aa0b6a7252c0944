// The prompt on the Windows console: keys one by one through the console's input records, edited by the
// bench host's own line editor, with a history. Not the console's cooked line: events of other threads
// would break that line, and the program could not show it again, since it cannot see what is typed
// there until Enter. Here the events wait, and between two keys they are written above the line, which
// is then drawn again, through the console's screen buffer calls (which every console has, Wine's
// included). Ctrl-C stays the console's, and ends the run as on Linux.
#include "console_keys_win32.h"
#include "line_editor.h"
#include "prompt.h"

#include "testhost/files.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace tmhost {

namespace {

// The console's input records, read by a thread of their own: a waiting read is what has a console
// (Wine's on a terminal among them) hand over its keys, and the host's loop must go on meanwhile.
struct ConsoleInput {
    std::mutex lock;
    std::vector<INPUT_RECORD> records;
    bool ended = false;
    bool reading = false;
};

ConsoleInput& input() {
    static ConsoleInput* in = new ConsoleInput; // the reader thread may outlive main's objects
    return *in;
}

void startReading(HANDLE console) {
    ConsoleInput& in = input();
    if (in.reading) return;
    in.reading = true;
    // Left to end with the process: a read of the console cannot be called off.
    std::thread([&in, console] {
        INPUT_RECORD chunk[64];
        DWORD got = 0;
        while (ReadConsoleInputW(console, chunk, 64, &got)) {
            std::lock_guard<std::mutex> hold(in.lock);
            in.records.insert(in.records.end(), chunk, chunk + got);
        }
        std::lock_guard<std::mutex> hold(in.lock);
        in.ended = true;
    }).detach();
}

std::wstring utf16Of(const std::u32string& text) {
    std::wstring out;
    for (char32_t cp : text)
        if (cp >= 0x10000) {
            out += wchar_t(0xD800 + ((cp - 0x10000) >> 10));
            out += wchar_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += wchar_t(cp);
        }
    return out;
}

class ConsolePrompt : public Prompt {
  public:
    explicit ConsolePrompt(const std::string& text) : prompt_(th::toWide(text)) {
        in_ = GetStdHandle(STD_INPUT_HANDLE);
        // The line is drawn on the console, standard error's where standard output goes to a file.
        DWORD mode = 0;
        eventsToConsole_ = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
        out_ = GetStdHandle(eventsToConsole_ ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
        if (!GetConsoleMode(out_, &mode)) out_ = nullptr;
        if (GetConsoleMode(in_, &inMode_)) {
            SetConsoleMode(in_, (inMode_ & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                                    ENABLE_PROCESSED_INPUT);
            restore_ = true;
        }
        startReading(in_);
    }
    ~ConsolePrompt() override {
        held_.stop();
        showHeld();
        if (restore_) SetConsoleMode(in_, inMode_);
    }

    bool readLine(std::string* line, const std::function<bool()>& idle) override {
        editor_.begin();
        first_ = 0;
        top_ = -1;
        draw();
        for (;;) {
            showHeld();
            std::vector<INPUT_RECORD> records;
            bool ended = false;
            {
                std::lock_guard<std::mutex> hold(input().lock);
                records.swap(input().records);
                ended = input().ended;
            }
            if (records.empty()) {
                if (ended || !idle()) return finish(false);
                continue;
            }
            std::vector<EditKey> keys;
            for (const INPUT_RECORD& r : records)
                keys_.add(r, &keys);
            for (const EditKey& k : keys) {
                LineEditor::Result result = editor_.press(k);
                if (result == LineEditor::Result::Line) {
                    *line = editor_.line();
                    return finish(true);
                }
                if (result == LineEditor::Result::Ended) return finish(false);
            }
            if (!keys.empty()) draw();
        }
    }

  private:
    void write(const std::wstring& text) {
        DWORD written = 0;
        if (out_) WriteConsoleW(out_, text.data(), DWORD(text.size()), &written, nullptr);
    }

    bool finish(bool gotLine) {
        draw();
        write(L"\r\n");
        top_ = -1;
        return gotLine;
    }

    // Blanks the rows the line took, from their start.
    void erase() {
        DWORD written = 0;
        FillConsoleOutputCharacterW(out_, L' ', drawn_, COORD{0, SHORT(top_)}, &written);
        SetConsoleCursorPosition(out_, COORD{0, SHORT(top_)});
    }

    // The prompt and the line on one row, from its start, the cursor where the editor has it. A line
    // longer than the row shows the part around the cursor: a row that never wraps is drawn the same by
    // every console.
    void draw() {
        if (!out_) return;
        CONSOLE_SCREEN_BUFFER_INFO info;
        const std::wstring line = utf16Of(editor_.shown());
        if (!GetConsoleScreenBufferInfo(out_, &info) || info.dwSize.X <= 0) {
            write(L"\r" + prompt_ + line);
            return;
        }
        const size_t width = size_t(info.dwSize.X);
        const size_t room = width > prompt_.size() + 11 ? width - prompt_.size() - 1 : 10;
        const size_t cursor = editor_.shownCursor();
        if (cursor < first_) first_ = cursor;
        if (cursor > first_ + room) first_ = cursor - room;
        if (top_ < 0) {
            top_ = info.dwCursorPosition.Y;
            drawn_ = 0;
        }
        erase();
        write(prompt_ + line.substr(std::min(first_, line.size()), room));
        if (GetConsoleScreenBufferInfo(out_, &info)) top_ = info.dwCursorPosition.Y;
        drawn_ = DWORD(width);
        SetConsoleCursorPosition(out_, COORD{SHORT(prompt_.size() + cursor - first_), SHORT(top_)});
    }

    // The events that came meanwhile, above the line, which is drawn again under them.
    void showHeld() {
        std::string text;
        if (!held_.take(&text)) return;
        const bool drawn = eventsToConsole_ && top_ >= 0;
        if (drawn) erase();
        writeOutput(text);
        if (!drawn) return;
        top_ = -1;
        draw();
    }

    std::wstring prompt_;
    HANDLE in_ = nullptr, out_ = nullptr; // out_: null when neither output is a console
    bool eventsToConsole_ = false;
    DWORD inMode_ = 0;
    bool restore_ = false;
    LineEditor editor_;
    ConsoleKeys keys_;
    HeldOutput held_;
    int top_ = -1;     // the row where the prompt begins; -1 while it is not shown
    DWORD drawn_ = 0;  // the cells it took
    size_t first_ = 0; // the first character of the line shown
};

} // namespace

std::unique_ptr<Prompt> makePrompt(const std::string& text) {
    return std::make_unique<ConsolePrompt>(text);
}

} // namespace tmhost
