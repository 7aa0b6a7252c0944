// The terminal and signals on POSIX. Ctrl-C and SIGTERM end a run through the main loop, so that the
// summary is still shown.
#include "prompt.h"

#include "lang.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tmhost {

namespace {
std::atomic<bool> requested{false};
std::atomic<bool> inLoad{false};
char loadText[256]; // what the signal says during the load, made before it can come
extern "C" void onSignal(int) {
    if (inLoad) {
        ssize_t written = ::write(2, loadText, std::strlen(loadText));
        (void)written;
        ::_exit(130);
    }
    requested = true;
}
} // namespace

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

void writeOutput(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

bool colourTerminal() {
    const char* term = std::getenv("TERM");
    return isTerminal(1) && term && std::strcmp(term, "dumb") != 0;
}

void watchInterrupts() {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

bool interrupted() {
    return requested;
}

void loading(bool on) {
    if (on && !*loadText)
        std::snprintf(loadText, sizeof loadText, "%s\n", tr("tmhost: interrupted while loading the station"));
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
