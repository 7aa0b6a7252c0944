// The RQ-BUS device as its port sees it.
#include "rqbus/rqb_kind.h"
#include "rqbus/rqb.h"

namespace {
RqbDevice* self(void* device) {
    return static_cast<RqbDevice*>(device);
}
} // namespace

const KtDeviceKind ktRqbKind = {
    RQB_DEVTYPE,
    "DERN RQ-BUS",
    "DERN RQ-BUS",
    [](PortBase* base, const DevAddr* portAddr, void* node) -> void* {
        return rqbAllocDev(base, portAddr, node);
    },
    [](void* device) { rqbFreeDev(self(device)); },
    [](void* device, PlHandle file) { rqbTreeDescribe(self(device), file); },
    [](void* device, const int32_t* request) { rqbTreeData(self(device), request); },
    [](void* device) { rqbStartDev(self(device)); },
    [](void* device, const uint8_t* packet, uint32_t length) {
        return rqbGotPacket(self(device), packet, length);
    },
};
