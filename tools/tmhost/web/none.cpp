// A bench host built without cpp-httplib: --web is refused with what the build lacks.
#include "console.h"

#include "../lang.h"

namespace tmhost {

// Stubs out WebConsole: start() fails with the reason webAvailable() writes, and the other calls
// do nothing or return empty values.
struct WebConsole::Impl {};

// Writes through error unconditionally, so the caller must pass a valid pointer; only the install
// hint differs by platform.
bool webAvailable(std::string* error) {
#if defined(_WIN32)
    *error =
        tr("this build has no web console (it was built without cpp-httplib: bash scripts/httplib-src.sh, "
           "then build again)");
#else
    *error = tr("this build has no web console (it was built without cpp-httplib: apt-get install "
                "libcpp-httplib-dev, then build again)");
#endif
    return false;
}

WebConsole::WebConsole() = default;
WebConsole::~WebConsole() = default;

// Ignores the options and returns false, with the same message as webAvailable().
bool WebConsole::start(const WebOptions&, std::string* error) {
    return webAvailable(error);
}

void WebConsole::attach(Runner&) {}
void WebConsole::attach(std::function<bool(const std::string&, std::string*)>) {}
void WebConsole::step() {}
void WebConsole::stop() {}

std::string WebConsole::url() const {
    return "";
}

// Empty, so looping over the result visits no taps.
std::vector<RunTap*> WebConsole::taps() {
    return {};
}

} // namespace tmhost
