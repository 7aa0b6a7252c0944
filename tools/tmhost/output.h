// What the bench host shows: one event per line, readable text (colour on a terminal) or JSON lines.
#pragma once

#include <cstdint>
#include <mutex>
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

    // A field of an event: name and its text; numbers go in as text and are written bare in JSON when
    // `number` is set.
    struct Field {
        std::string name;
        std::string value;
        bool number = false;
    };
    // One event: its kind ("message", "trace", "value", ...), a readable line for text mode, and the
    // fields for JSON mode.
    void event(const std::string& kind, const std::string& line, const std::vector<Field>& fields);
    void heading(const std::string& title); // text mode only

  private:
    Output();
    std::mutex mutex_;
    Mode mode_ = Mode::Text;
    bool colour_ = false;
    int64_t startMs_;
};

std::string cp1251ToUtf8(const std::string& text);
std::string jsonEscape(const std::string& text);
std::string hexBytes(const uint8_t* data, size_t length);
std::string pathText(const std::vector<int32_t>& path);
std::string tmaText(uint32_t a, uint32_t b, uint32_t c);
std::string trimNewline(std::string text);

} // namespace tmhost
