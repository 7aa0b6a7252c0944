// Message sinks: every formatted text is kept per level and handed to an optional callback.
#include "qvshare/parts.h"
#include "qvshare/qvshare_ref.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// One lock covers the texts and the callback pair. The text array is indexed by the QVS_SINK_
// levels 0 to 2, and each text grows until it is cleared.
struct Sinks {
    std::mutex lock;
    std::string text[3];
    QvsRefSinkFn sink = nullptr;
    void* context = nullptr;
};

Sinks& sinks() {
    static Sinks* s = new Sinks; // outlives every thread still reporting at exit
    return *s;
}

// Returns the formatted length, or 0 for a null format or a formatting error, in which case
// nothing is recorded. The level is used as an index unchecked, so callers pass one of the three
// constants.
int record(int level, const char* format, va_list args) {
    if (!format) return 0;
    char small[512];
    va_list copy;
    // The first formatting pass uses up its argument list; the copy leaves args intact for the
    // second pass that long texts need.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return 0;
    std::string text;
    // n excludes the closing zero: 511 characters still fit the 512-byte buffer, 512 do not.
    if (static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else {
        // One byte more for the zero that vsnprintf writes, cut off again afterwards.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(n));
    }
    Sinks& s = sinks();
    QvsRefSinkFn sink;
    void* context;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.text[level] += text;
        sink = s.sink;
        context = s.context;
    }
    // Called after the lock is released, so the callback may itself report or read the sinks
    // without deadlocking. A call already under way can therefore still use the old pair after
    // qvsRefSetSink has replaced it.
    if (sink) sink(level, text.c_str(), context);
    return n;
}

} // namespace

void qvs::resetSinks() {
    Sinks& s = sinks();
    std::lock_guard<std::mutex> hold(s.lock);
    for (auto& t : s.text)
        t.clear();
    s.sink = nullptr;
    s.context = nullptr;
}

extern "C" {

QVS_API int HOST_QVS_CC e_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = record(QVS_SINK_ERROR, format, args);
    va_end(args);
    return n;
}

QVS_API int HOST_QVS_CC m_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = record(QVS_SINK_INFO, format, args);
    va_end(args);
    return n;
}

QVS_API int HOST_QVS_CC d_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = record(QVS_SINK_DEBUG, format, args);
    va_end(args);
    return n;
}

QVS_API void qvsRefSetSink(QvsRefSinkFn sink, void* context) {
    Sinks& s = sinks();
    std::lock_guard<std::mutex> hold(s.lock);
    s.sink = sink;
    s.context = context;
}

QVS_API const char* qvsRefSinkText(int level) {
    if (level < QVS_SINK_ERROR || level > QVS_SINK_DEBUG) return "";
    Sinks& s = sinks();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.text[level].c_str();
}

QVS_API size_t qvsRefSinkCopy(int level, char* buffer, size_t size) {
    if (level < QVS_SINK_ERROR || level > QVS_SINK_DEBUG) return 0;
    Sinks& s = sinks();
    std::lock_guard<std::mutex> hold(s.lock);
    const std::string& text = s.text[level];
    if (buffer && size) {
        // Ten recorded characters and a size of 4 give three characters and a zero, and the result
        // is 10.
        const size_t n = text.size() < size ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return text.size();
}

// Empties the texts but keeps the callback installed, unlike resetSinks.
QVS_API void qvsRefSinkClear(void) {
    Sinks& s = sinks();
    std::lock_guard<std::mutex> hold(s.lock);
    for (auto& t : s.text)
        t.clear();
}

} // extern "C"
