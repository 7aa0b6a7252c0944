// The terminal and signals on POSIX. Ctrl-C and SIGTERM end a run through the main loop, so that the
// summary is still shown.
#include "prompt.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace tmhost {

namespace {
std::atomic<bool> requested{false};
std::atomic<bool> inLoad{false};
extern "C" void onSignal(int) {
    if (inLoad) {
        static const char kText[] = "tmhost: interrupted while loading the station\n";
        ssize_t written = ::write(2, kText, sizeof kText - 1);
        (void)written;
        ::_exit(130);
    }
    requested = true;
}
} // namespace

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

void watchInterrupts() {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

bool interrupted() {
    return requested;
}

void loading(bool on) {
    inLoad = on;
    if (on && requested) onSignal(SIGTERM); // one that came before the load
}

// A closed standard input (POLLNVAL) is the end of input too: the read fails.
int readInputByte(unsigned char* byte) {
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return 0;
    return ::read(0, byte, 1) == 1 ? 1 : -1;
}

} // namespace tmhost
