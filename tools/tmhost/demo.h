#pragma once

#include "tap.h"

#include <string>
#include <vector>

namespace tmhost {
// `taps`: recorders and views attached to the run (may be empty).
int runDemo(const std::string& driverPath, const std::vector<RunTap*>& taps = {});
} // namespace tmhost
