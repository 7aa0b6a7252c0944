#pragma once

#include <string>

namespace tmhost {
// Feeds each captured packet (one hex line, optionally behind a time stamp) to a port that has both
// device kinds, and prints the driver's view of it as the trace shows it.
int decodeCapture(const std::string& path, const std::string& driverPath, const std::string& password,
                  bool checkWords);
} // namespace tmhost
