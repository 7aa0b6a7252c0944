// Ctrl-C and SIGTERM end a run through the main loop, so that the summary is still shown.
#include "prompt.h"

#include <atomic>
#include <csignal>

namespace tmhost {

namespace {
std::atomic<bool> requested{false};
extern "C" void onSignal(int) {
    requested = true;
}
} // namespace

void watchInterrupts() {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

bool interrupted() {
    return requested;
}

} // namespace tmhost
