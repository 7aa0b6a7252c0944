// The library's two exports.
#include "port/port.h"

extern "C" HOST_EXPORT int HOST_EXPORT_CC TMInit(int command, void* port, intptr_t arg) noexcept {
    return ktInit(command, port, arg);
}

extern "C" HOST_EXPORT int HOST_EXPORT_CC TMRecv(PortTarget* target, const uint8_t* packet,
                                                 uint32_t length) noexcept {
    ktRecv(target, packet, length);
    return 0;
}
