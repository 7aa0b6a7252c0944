// What the bench host shows: one event per line, readable text (colour on a terminal) or JSON lines.
// Nothing is kept: each event is written as it happens, through the filter chosen by --only or `filter`.
#pragma once

#include "text.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tmhost {

class Output {
  public:
    enum class Mode { Text, Json };
    static Output& get();

    void configure(Mode mode, bool colour);
    bool json() const { return mode_ == Mode::Json; }

    // A field of an event: name and its text. `raw` fields go into JSON as they stand (numbers,
    // arrays, objects), the others as strings.
    struct Field {
        std::string name;
        std::string value;
        bool raw = false;
    };
    // One event: its kind ("message", "trace", "value", ...), a readable line for text mode, the fields
    // for JSON mode, and the port ("D,A,P") it belongs to, if any.
    void event(const std::string& kind, const std::string& line, const std::vector<Field>& fields,
               const std::string& port = "");
    void heading(const std::string& title); // text mode only

    // What is shown: kinds among filterableKinds() and ports ("D,A,P"); empty sets show everything.
    // Kinds outside filterableKinds() (errors, watchdogs, summaries, answers to commands) always show.
    struct Filter {
        std::set<std::string> kinds, ports;
    };
    static const std::vector<std::string>& filterableKinds();
    // Words as `--only` and `filter` take them: kinds (singular or plural) and ports; "all" clears.
    static bool parseFilter(const std::vector<std::string>& words, Filter* filter, std::string* error);
    static std::string filterText(const Filter& filter);
    void setFilter(const Filter& filter);
    Filter filter();

    // The prompt writes through this while it is active, under the output's lock; null: stdout.
    using Writer = std::function<void(const std::string& text)>;
    void setWriter(Writer writer);
    // Runs `fn` under the output's lock, so that the prompt's terminal work and events never interleave.
    void locked(const std::function<void()>& fn);
    // Milliseconds since the start, the `t` of every event.
    double seconds() const;

    // Every event as its JSON object, whatever the mode and filter (the web console's feed). Called
    // under the output's lock: it must not write to the output itself.
    using Listener = std::function<void(const std::string& kind, const std::string& json)>;
    void setListener(Listener listener);
    // While one is alive, the events of this thread go to the listener only (the console's own reads).
    struct Quiet {
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
    };

  private:
    Output();
    void write(const std::string& text);
    std::mutex mutex_;
    Mode mode_ = Mode::Text;
    bool colour_ = false;
    Filter filter_;
    Writer writer_;
    Listener listener_;
    int64_t startMs_;
};

std::string jsonEscape(const std::string& text);
std::string jsonString(const std::string& text); // quoted, escaped, converted to UTF-8
std::string hexBytes(const uint8_t* data, size_t length);
std::string pathText(const std::vector<int32_t>& path);
std::string tmaText(uint32_t a, uint32_t b, uint32_t c);
std::string trimNewline(std::string text);

} // namespace tmhost
