// tmhost --version: the bench host's own version and that of the driver it would load.
#pragma once

#include <string>

namespace tmhost {

// Prints both versions on stdout; 0, or 1 when the driver's version cannot be read.
int printVersion(const std::string& driverPath);

} // namespace tmhost
