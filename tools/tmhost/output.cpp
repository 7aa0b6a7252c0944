/*
 * Writes the host's events one at a time, as readable text or as JSON lines, and hands the JSON
 * form to a listener if one is set. A single shared instance keeps the mode, filter, writer and
 * listener behind one mutex, so lines from different threads do not mix. Each event is checked
 * against the filter and the thread's quiet count, then formatted and written. The mutex is not
 * recursive: a writer, a listener or a function run by locked() must not call a method that takes
 * it.
 */
#include "output.h"

#include "lang.h"
#include "said.h"
#include "prompt.h"

#include <chrono>
#include <cstdio>

namespace tmhost {

// Uses the steady clock because setting the wall clock does not move it, so event times cannot run
// backwards.
static int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Output& Output::get() {
    static Output output;
    return output;
}

Output::Output() : startMs_(nowMs()) {}

void Output::configure(Mode mode, bool colour) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
    colour_ = colour && mode == Mode::Text;
}

// The kind as the readable line names it; JSON keeps the English.
static std::string padded(const std::string& kind) {
    // Translates before padding, because the width has to fit the word that is shown.
    return padShown(tr(kind), 9);
}

// Takes the untranslated kind, as the comparisons need. Other kinds get the reset code, so event()
// can wrap each kind the same way.
static const char* colourOf(const std::string& kind) {
    if (kind == "error" || kind == "watch") return "\033[31m";
    if (kind == "message") return "\033[33m";
    if (kind == "trace") return "\033[36m";
    if (kind == "value") return "\033[32m";
    if (kind == "result" || kind == "subscribe") return "\033[35m";
    return "\033[0m";
}

const std::vector<std::string>& Output::filterableKinds() {
    static const std::vector<std::string> kinds{"message",   "trace", "value",  "result",
                                                "subscribe", "field", "command"};
    return kinds;
}

// Builds the filter in a local and copies it out only once all words are accepted, so a bad word
// leaves *filter as it was. For example, the words "traces" and "1,2,3" give the kind trace and
// the port 1,2,3.
bool Output::parseFilter(const std::vector<std::string>& words, Filter* filter, std::string* error) {
    Filter out;
    for (const std::string& word : words) {
        if (word == "all") {
            // Clears only what came before it: "trace all value" ends with value alone.
            out = Filter{};
            continue;
        }
        if (!word.empty() && word.find_first_not_of("0123456789,") == std::string::npos) {
            out.ports.insert(word);
            continue;
        }
        std::string kind = word == "subscriptions" ? "subscribe" : word;
        // Turns a plural into the stored name, "messages" into "message"; the size check keeps a
        // lone "s" from becoming an empty word.
        if (kind.size() > 1 && kind.back() == 's' && kind != "subscribe") kind.pop_back();
        bool known = false;
        for (const std::string& k : filterableKinds())
            known = known || k == kind;
        if (!known) {
            *error = trf("cannot filter on \"%s\" (messages, traces, values, results, subscriptions, "
                         "fields, commands, a port D,A,P or all)",
                         word.c_str());
            return false;
        }
        out.kinds.insert(kind);
    }
    *filter = out;
    return true;
}

// The sets are sorted, so the order typed is lost: trace, message and port 1,2,3 give "message
// trace port 1,2,3".
std::string Output::filterText(const Filter& filter) {
    std::string text;
    for (const std::string& k : filter.kinds)
        text += (text.empty() ? "" : " ") + k;
    for (const std::string& p : filter.ports)
        text += (text.empty() ? "port " : " port ") + p;
    return text.empty() ? "everything" : text;
}

void Output::setFilter(const Filter& filter) {
    std::lock_guard<std::mutex> lock(mutex_);
    filter_ = filter;
}

Output::Filter Output::filter() {
    std::lock_guard<std::mutex> lock(mutex_);
    return filter_;
}

void Output::setWriter(Writer writer) {
    std::lock_guard<std::mutex> lock(mutex_);
    writer_ = std::move(writer);
}

void Output::setListener(Listener listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    listener_ = std::move(listener);
}

namespace {
// A count rather than a flag, so that nested Quiet objects work and output returns when the
// outermost ends. It is per thread, so a Quiet must be destroyed on the thread that made it.
thread_local int quietDepth = 0;
} // namespace

Output::Quiet::Quiet() {
    ++quietDepth;
}

Output::Quiet::~Quiet() {
    --quietDepth;
}

void Output::locked(const std::function<void()>& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    fn();
}

double Output::seconds() const {
    return double(nowMs() - startMs_) / 1000.0;
}

// The caller must already hold mutex_, which guards writer_; locking again here would deadlock.
void Output::write(const std::string& text) {
    if (writer_)
        writer_(text);
    else
        writeOutput(text);
}

void Output::event(const std::string& kind, const std::string& line, const std::vector<Field>& fields,
                   const std::string& port) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool filterable = false;
    for (const std::string& k : filterableKinds())
        filterable = filterable || k == kind;
    bool shown = quietDepth == 0;
    if (filterable && !filter_.kinds.empty() && !filter_.kinds.count(kind)) shown = false;
    // The port is compared as whole text, so a filterable event without a port is hidden as soon
    // as any port is chosen.
    if (filterable && !filter_.ports.empty() && !filter_.ports.count(port)) shown = false;
    // A hidden event is still built when there is a listener, which gets events whatever the
    // filter says.
    if (!shown && !listener_) return;
    char stamp[32];
    if (mode_ == Mode::Json || listener_) {
        std::snprintf(stamp, sizeof stamp, "%.3f", seconds());
        std::string out = std::string("{\"t\":") + stamp + ",\"event\":" + jsonString(kind);
        if (!port.empty()) out += ",\"port\":" + jsonString(port);
        // Raw values go in unquoted, so the caller must pass valid JSON text for them.
        for (const Field& f : fields)
            out += "," + jsonString(f.name) + ":" + (f.raw ? f.value : jsonString(f.value));
        out += "}";
        if (listener_) listener_(kind, out);
        if (shown && mode_ == Mode::Json) write(out + "\n");
    }
    if (!shown || mode_ == Mode::Json) return;
    std::snprintf(stamp, sizeof stamp, "%8.3f", seconds());
    std::string text = shownText(line);
    if (colour_)
        write(std::string(stamp) + " " + colourOf(kind) + padded(kind) + "\033[0m " + text + "\n");
    else
        write(std::string(stamp) + " " + padded(kind) + " " + text + "\n");
}

void Output::heading(const std::string& title) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (mode_ == Mode::Json || quietDepth) return;
    write(colour_ ? "\n\033[1m== " + title + " ==\033[0m\n" : "\n== " + title + " ==\n");
}

std::string jsonEscape(const std::string& text) {
    std::string out;
    // Read as unsigned, or the bytes of UTF-8 characters could be negative and be taken for
    // control characters below.
    for (unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += char(ch);
        } else if (ch < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", ch);
            out += buf;
        } else {
            out += char(ch);
        }
    }
    return out;
}

std::string jsonString(const std::string& text) {
    return "\"" + jsonEscape(shownText(text)) + "\"";
}

std::string hexBytes(const uint8_t* data, size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        if (i) out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string pathText(const std::vector<int32_t>& path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i) out += ',';
        // The cast shows negative parts as large unsigned numbers: -1 becomes 4294967295.
        out += std::to_string(uint32_t(path[i]));
    }
    return out;
}

std::string tmaText(uint32_t a, uint32_t b, uint32_t c) {
    return std::to_string(a) + ":" + std::to_string(b) + ":" + std::to_string(c);
}

std::string trimNewline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace tmhost
