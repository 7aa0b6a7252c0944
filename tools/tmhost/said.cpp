#include "said.h"

#include "lang.h"

#include <cstdarg>
#include <cstdio>

namespace tmhost {

static std::string formatted(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    std::string out(size > 0 ? size_t(size) : 0, '\0');
    if (size > 0) std::vsnprintf(&out[0], out.size() + 1, format, again);
    va_end(again);
    return out;
}

Said trBoth(const char* english, ...) {
    va_list args;
    va_start(args, english);
    va_list again;
    va_copy(again, args);
    Said said;
    said.english = formatted(english, args);
    said.shown = formatted(tr(english), again);
    va_end(again);
    va_end(args);
    return said;
}

size_t shownWidth(const std::string& text) {
    size_t width = 0;
    for (unsigned char ch : text)
        width += (ch & 0xC0) != 0x80;
    return width;
}

std::string padShown(const std::string& text, size_t width) {
    const size_t have = shownWidth(text);
    return have >= width ? text : text + std::string(width - have, ' ');
}

} // namespace tmhost
