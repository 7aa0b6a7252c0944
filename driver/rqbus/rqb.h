// The RQ-BUS device, composed of its three layers' records: the link at the bottom (frames, senders,
// lifecycle, worker, link supervision), data (value tables, subscriptions, statuses, analogs, stamps,
// tree rows) and telecontrol (commands, lock-out, the worker's step, answers) above it. Only the kind
// entry (this folder's files) holds all of it: it fills the link's upper entry, answers a CONTROL frame
// by telecontrol and every other frame by data, and runs the worker's pass.
#pragma once

#include "rqbus/control/rqb_control.h"
#include "rqbus/data/rqb_data.h"
#include "rqbus/link/rqb_link.h"
#include "rqbus/rqb_kind.h"

struct RqbDevice {
    RqbLink link; // first: the kind tag leads the record
    RqbData data;
    RqbTelecontrol control;
};

RqbDevice* rqbAllocDev(PortBase* base, const DevAddr* portAddr, void* node);
void rqbStartDev(RqbDevice* dev);
void rqbFreeDev(RqbDevice* dev);
// The port's device record as an RQ-BUS device; null for null or a record without the kind's tag.
RqbDevice* rqbDeviceOf(void* device);

void rqbPass(RqbDevice* dev); // one pass of the worker, guarded: link supervision, telecontrol, time validity
// On every link-up: the configured value objects and all controls subscribed anew.
void rqbResubscribe(RqbDevice* dev);
// A checked frame of `length` bytes (at least RQB_FRAME_OVERHEAD) to the handler of its type. `tracer`: the
// frame's, taken in the frame's guard; the item traces go through it too. False: a handler reported a host
// fault as the frame's guard does, and the frame counts as not taken up.
bool rqbRecvDispatch(RqbDevice* dev, const uint8_t* frame, uint32_t length, uint32_t recvSeconds,
                     const KtTracer& tracer);
// The same as the link's upper entry (device: the RqbDevice).
bool rqbDispatchUp(void* device, const uint8_t* frame, uint32_t length, uint32_t recvSeconds,
                   const KtTracer& tracer);

void rqbTreeDescribe(RqbDevice* dev, PlHandle file);
void rqbTreeData(RqbDevice* dev, const int32_t* request);
