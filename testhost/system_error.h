// A system error code in the system's own words, as its tools show it: strerror on POSIX, the message
// text of a Win32 or Winsock code on Windows (in UTF-8).
#pragma once

#include <string>

namespace th {

std::string systemErrorText(unsigned long code);

} // namespace th
