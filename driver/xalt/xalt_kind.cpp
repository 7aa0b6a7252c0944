// The KORVEN-IP-T device as its port sees it.
#include "xalt/xalt_kind.h"
#include "xalt/xalt.h"

#include "host/diag/guard.h"

namespace {

XaltDevice* self(void* device) {
    return static_cast<XaltDevice*>(device);
}

} // namespace

XaltDevice* xaltDeviceOf(void* device) {
    return self(device);
}

const KtDeviceKind ktXaltKind = {
    XALT_DEVTYPE,
    "KORVEN-T",
    "КОРВЕН-Т",
    [](PortBase* base, const DevAddr* portAddr, void* node) -> void* {
        return xaltAllocDev(base, portAddr, node);
    },
    [](void* device) { xaltFreeDev(self(device)); },
    [](void* device, PlHandle file) { xaltTreeDescribe(self(device), file); },
    [](void* device, const int32_t* request) { xaltTreeData(self(device), request); },
    [](void*) {}, // its worker runs from creation
    // A fault of the host's entries while a packet is taken up ends that packet and is reported; the values
    // of an analogs message report theirs in their own guard.
    [](void* device, const uint8_t* packet, uint32_t length, KtReception*) {
        int consumed = KT_RECV_ABANDONED;
        ktGuard("xaltGotPacket", [&] { consumed = xaltGotPacket(self(device), packet, length); });
        return consumed;
    },
};
