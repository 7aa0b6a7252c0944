// The RQ-BUS device as its port sees it.
#include "rqbus/rqb.h"

// Placeholder until the device lands: the tag is recognised and nothing is created.
const KtDeviceKind ktRqbKind = {
    [](PortBase*, const DevAddr*, void*) -> void* { return nullptr; },
    [](void*) {},
    [](void*, PlHandle) {},
    [](void*, const int32_t*) {},
    [](void*) {},
    [](void*, const uint8_t*, uint32_t) -> int { return 0; },
};
