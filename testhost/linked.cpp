// Hands the test host the driver linked into the test program.
#include "testhost/testhost.h"

extern "C" int HOST_EXPORT_CC TMInit(int command, void* port, intptr_t arg);
extern "C" int HOST_EXPORT_CC TMRecv(PortTarget* target, const uint8_t* packet, uint32_t length);

namespace {
const bool registered = [] {
    th::setDriver(th::Driver{&TMInit, &TMRecv});
    return true;
}();
} // namespace
