// Text as the driver and the host hold it, and as people read it. The driver takes configuration text in
// the Windows Cyrillic code page (1251) and writes its own texts in it; the bench host reads and shows
// UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace tmhost {

std::string cp1251ToUtf8(const std::string& text);
// False at the first character code page 1251 cannot hold, or at a byte that is not UTF-8; `badAt` is
// its offset in `text`.
bool utf8ToCp1251(const std::string& text, std::string* out, size_t* badAt);
// The offset of the first byte that is not well-formed UTF-8, or npos.
size_t utf8Fault(const std::string& text);
// The UTF-8 character at `at` in the form U+0416, for messages.
std::string codePointText(const std::string& text, size_t at);
// A command-line text as the driver takes it. Linux passes UTF-8, converted here (false, with `why`, for a
// character code page 1251 cannot hold); Windows passes the system's code page (1251 on a Russian
// Windows), unchanged.
bool argumentToCp1251(const std::string& text, std::string* out, std::string* why);
// Control characters as escapes (\n, \t, \r, \x1B), for echoing what a file holds.
std::string escapedText(const std::string& text);

} // namespace tmhost
