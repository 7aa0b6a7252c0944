// A text some program reads as well as people: the English for JSON and other machine-read output, the
// bench host's language for the readable line, formatted from one English format.
#pragma once

#include <cstddef>
#include <string>

namespace tmhost {

struct Said {
    std::string english; // as JSON keeps it
    std::string shown;   // in the bench host's language
};

#if defined(__MINGW_PRINTF_FORMAT)
Said trBoth(const char* english, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
#else
Said trBoth(const char* english, ...) __attribute__((format(printf, 1, 2)));
#endif

// Characters, not bytes, for lining up columns of UTF-8 text.
size_t shownWidth(const std::string& text);
// `text` followed by blanks up to `width` characters.
std::string padShown(const std::string& text, size_t width);

} // namespace tmhost
