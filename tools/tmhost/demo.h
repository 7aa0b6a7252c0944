#pragma once

#include "tap.h"

#include <string>
#include <vector>

namespace tmhost {
class WebConsole;
// `taps`: recorders and views attached to the run (may be empty); `commands`: operator commands run
// after the demo's own controls (exit status 2 when one is malformed). With `web`, the station goes on
// after the demo's script until interrupted, for the console.
int runDemo(const std::string& driverPath, const std::vector<RunTap*>& taps = {},
            const std::vector<std::string>& commands = {}, WebConsole* web = nullptr);
} // namespace tmhost
