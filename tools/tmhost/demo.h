#pragma once

#include <string>

namespace tmhost {
int runDemo(const std::string& driverPath);
}
