// The RQ-BUS device as its port sees it, made of its layers: the link's upper entry filled in, each
// layer's part of making and releasing it called in turn, the worker's pass.
#include "rqbus/rqb_kind.h"
#include "rqbus/rqb.h"

#include <stddef.h>

namespace {
RqbDevice* self(void* device) {
    return static_cast<RqbDevice*>(device);
}

static_assert(offsetof(RqbDevice, link) == 0, "a device is its link to the port's receive path");

const RqbLinkUpper kUpper = {
    rqbDispatchUp,
    [](void* device) { rqbResubscribe(self(device)); },
    [](void* device) { rqbPass(self(device)); },
};
} // namespace

RqbDevice* rqbAllocDev(PortBase* base, const DevAddr* portAddr, void* node) {
    const uint32_t creationTick = plTickCount();
    RqbDevice* dev = static_cast<RqbDevice*>(plAlloc(sizeof(RqbDevice)));
    if (!dev) {
        ktErrorf(nullptr, "rqbAllocDev(): no memory for RQ_BUS.\n");
        return nullptr;
    }
    // Its lock first: a device released half-made releases it too.
    rqbControlInit(&dev->control, &dev->link);
    DevAddr addr = *portAddr;
    addr.w[3] = RQB_DEVTYPE;
    if (!rqbLinkInit(&dev->link, base, &addr, node, creationTick, &kUpper, dev)) {
        rqbFreeDev(dev);
        return nullptr;
    }
    rqbInitSubscriber(&dev->link.mainSub, &dev->control);
    rqbInitSubscriber(&dev->link.addSub, &dev->control);
    rqbDataInit(&dev->data, &dev->link);
    rqbReadControls(&dev->control, node);
    if (!rqbLinkBeginWorker(&dev->link)) {
        rqbFreeDev(dev);
        return nullptr;
    }
    return dev;
}

void rqbStartDev(RqbDevice* dev) {
    if (dev) rqbLinkStart(&dev->link);
}

void rqbFreeDev(RqbDevice* dev) {
    if (!dev) return;
    rqbLinkRelease(&dev->link); // the worker stopped first
    rqbControlRelease(&dev->control);
    rqbDataRelease(&dev->data);
    // A pointer that outlives the device finds no kind tag.
    plFree(dev, sizeof *dev);
}

RqbDevice* rqbDeviceOf(void* device) {
    RqbDevice* dev = self(device);
    return dev && dev->link.tag == RQB_TAG_DEVICE ? dev : nullptr;
}

// A fault (in the host's dftSubscribe, say) ends this pass only: a link-up whose renewal faulted is tried
// again at the next link check, and the next pass serves telecontrol as usual.
void rqbPass(RqbDevice* dev) {
    ktGuardSeries("rqbThread", &dev->link.workerFaults, [dev] {
        rqbLinkCheck(&dev->link);
        rqbTcProc(&dev->control);
        tcorTick(&dev->link.tcor);
    });
}

void rqbResubscribe(RqbDevice* dev) {
    rqbMarkConfigured(&dev->data, HOST_CLASS_STATUS);
    rqbMarkConfigured(&dev->data, HOST_CLASS_ANALOG);
    rqbSubscribeValues(&dev->data, HOST_CLASS_STATUS, 0);
    rqbSubscribeValues(&dev->data, HOST_CLASS_ANALOG, 0);
    rqbSubscribeControls(&dev->control);
}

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
    [](void* device, const uint8_t* packet, uint32_t length, KtReception* reception) {
        return rqbReceive(static_cast<RqbLink*>(device), packet, length, reception);
    },
};
