#include "said.h"

#include "lang.h"

namespace tmhost {

Said trBoth(const char* english, ...) {
    va_list args;
    va_start(args, english);
    va_list again;
    va_copy(again, args);
    Said said;
    said.english = formatArgs(english, args);
    said.shown = formatArgs(tr(english), again);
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
