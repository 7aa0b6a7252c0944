// COM ports that record their RTS changes.
#include "platform/posix/emu.h"
#include "platform/posix/machine.h"

#include <map>

namespace {

struct PortState {
    bool present = false;
    // Handles now open on the port: plOpenSerial adds one, and comPortClosed takes one off when
    // plCloseHandle drops the handle.
    int open = 0;
    std::string rts;
};

// Never destroyed: threads still running at exit may touch their port.
std::mutex& portsMutex = *new std::mutex;
std::map<uint32_t, PortState>& ports = *new std::map<uint32_t, PortState>;

constexpr uint32_t defaultPorts = 16;
constexpr uint32_t highestPort = 255;

// "\\.\COMn", n decimal without sign or leading zero; 0 when the path is anything else.
uint32_t parsePath(const char* path) {
    static const char prefix[] = "\\\\.\\COM";
    if (!path) return 0;
    // The bound leaves out the prefix's terminating zero. A path shorter than the prefix
    // mismatches at its own terminator, so nothing past its end is read.
    for (size_t i = 0; i + 1 < sizeof prefix; ++i)
        if (path[i] != prefix[i]) return 0;
    const char* p = path + sizeof prefix - 1;
    if (*p < '1' || *p > '9') return 0;
    uint32_t n = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        n = n * 10 + (uint32_t)(*p - '0');
        // Checked after each digit, so n is at most 255 before the next multiplication and cannot
        // overflow. For COM256, n goes 2, 25, 256 and the path is refused.
        if (n > highestPort) return 0;
    }
    return n;
}

} // namespace

namespace emu {

void resetComPorts() {
    std::lock_guard lock(portsMutex);
    // Entries are reset in place, not erased: handles may still be open across a reset, and their
    // open counts must match the closes to come.
    for (auto& [number, port] : ports) {
        port.present = false;
        port.rts.clear();
    }
    for (uint32_t n = 1; n <= defaultPorts; ++n)
        ports[n].present = true;
}

void comPortClosed(uint32_t number) {
    std::lock_guard lock(portsMutex);
    --ports[number].open;
}

} // namespace emu

using namespace emu;

extern "C" {

PlHandle plOpenSerial(const char* path) {
    const uint32_t number = parsePath(path);
    {
        std::lock_guard lock(portsMutex);
        // A port may be opened before any emuReset has filled the map; ports 1 to 16 are then made
        // present here.
        if (ports.empty())
            for (uint32_t n = 1; n <= defaultPorts; ++n)
                ports[n].present = true;
        auto it = number ? ports.find(number) : ports.end();
        if (it == ports.end() || !it->second.present) {
            plSetLastError(PL_ERROR_FILE_NOT_FOUND);
            return PL_INVALID_HANDLE;
        }
        ++it->second.open;
    }
    // Called after portsMutex is released, so the port lock and the handle table's lock are never
    // held together here; plCloseHandle likewise drops the table lock before comPortClosed.
    return addHandle(std::make_shared<ComPort>(number));
}

int plSetRts(PlHandle handle, int raise) {
    // These two values fail without setting the last error; any other bad handle gets
    // PL_ERROR_INVALID_HANDLE from findAs.
    if (!handle || handle == PL_INVALID_HANDLE) return 0;
    auto port = findAs<ComPort>(handle, Kind::ComPort);
    if (!port) return 0;
    std::lock_guard lock(portsMutex);
    // Calls with 1, 0, 1 append "+-+".
    ports[port->number].rts += raise ? '+' : '-';
    return 1;
}

void emuSetComPortPresent(uint32_t number, int present) {
    if (number == 0 || number > highestPort) return;
    std::lock_guard lock(portsMutex);
    if (ports.empty())
        for (uint32_t n = 1; n <= defaultPorts; ++n)
            ports[n].present = true;
    // Absence only stops new opens: plSetRts does not look at present, so handles already open
    // keep recording.
    ports[number].present = present != 0;
}

// The text stays valid until the port's next RTS change or emuReset.
const char* emuRtsLog(uint32_t number) {
    std::lock_guard lock(portsMutex);
    return ports[number].rts.c_str();
}

int emuComPortOpen(uint32_t number) {
    std::lock_guard lock(portsMutex);
    auto it = ports.find(number);
    return it == ports.end() ? 0 : it->second.open;
}

} // extern "C"
