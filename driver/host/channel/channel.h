// A port as its devices see it: the PortBase record, the DevAddr path, the calls of the port's send
// routine, and the operations a device kind provides. The port layer creates, routes and frees ports;
// everything below it reaches a port only through this header.
#pragma once

#include "host/abi.h"
#include "platform/platform.h"

#define KT_TAG_PORTBASE 0x11151E11u

// A path naming one node of the host's tree: D, A, P, device type, deeper levels; ended by -1.
struct DevAddr {
    int32_t w[16];
};
enum { HOST_DEVTYPE_XALT = 0, HOST_DEVTYPE_RQBUS = 1, HOST_DEVTYPE_NONE = -1 };

// The devices are opaque here: only their kind (KtDeviceKind) knows what they are.
struct PortBase {
    uint32_t tag;      // KT_TAG_PORTBASE while alive
    PortTarget target; // copy taken at creation
    DevAddr addr;      // D, A, P, then -1
    void* xaltDev;     // the port's KORVEN-IP-T device, or null
    void* rqbDev;      // the port's RQ-BUS device, or null
    // Its free (host/channel/calls.h): set once the free began, new calls are turned away.
    uint32_t closing;
    void (*release)(PortBase*);
    PortBase* deferredNext;
};

// The operations a device kind provides to its port.
struct KtDeviceKind {
    void* (*create)(PortBase* base, const DevAddr* portAddr, void* node); // null on failure (reported)
    void (*free)(void* device);
    void (*describe)(void* device, PlHandle file);
    void (*fill)(void* device, const int32_t* request);
    void (*start)(void* device);
    int (*receive)(void* device, const uint8_t* packet, uint32_t length); // non-zero: consumed
};
// What receive gives when a fault, caught in a guard of its own, ended the packet as a fault in the
// reception's guard ends it: nothing more is done for that packet.
enum { KT_RECV_ABANDONED = -1 };

// REFPTR: non-null, first word readable and equal to the tag.
bool ktCheckBase(const PortBase* base);
// A port whose free has begun: a call that finds it so does nothing.
inline bool ktPortClosing(const PortBase* base) {
    return __atomic_load_n(&base->closing, __ATOMIC_SEQ_CST) != 0;
}
// The same test without a guard of its own, for code already inside one.
inline bool ktBaseTagged(const PortBase* base) {
    return base && *reinterpret_cast<const volatile uint32_t*>(base) == KT_TAG_PORTBASE;
}

int ktSend(PortBase* base, const uint8_t* frame, uint32_t length); // 1 sent
int ktTmsSend(PortBase* base, const void* record);                 // 1 accepted
int ktTmsReconn(PortBase* base);                                   // link state, 0 also on failure
void ktAppendUserData(PortBase* base, const void* record, uint32_t length);
