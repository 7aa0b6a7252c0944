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
// Word 3 of a port's own nodes: no device kind. Each kind brings its own code (KtDeviceKind::typeCode).
enum { HOST_DEVTYPE_NONE = -1 };
// A port holds one device of each kind, in the order of the port layer's table of kinds (port/port.h).
enum { KT_DEVICE_SLOTS = 2 };

// The devices are opaque here: only their kind (KtDeviceKind) knows what they are.
struct PortBase {
    uint32_t tag;                   // KT_TAG_PORTBASE while alive
    PortTarget target;              // copy taken at creation
    DevAddr addr;                   // D, A, P, then -1
    void* devices[KT_DEVICE_SLOTS]; // the port's device of each kind, or null
    // Its free (host/calls/calls.h): set once the free began, new calls are turned away.
    uint32_t closing;
    void (*release)(PortBase*);
    PortBase* deferredNext;
};

struct KtReception;

// The operations a device kind provides to its port, and what names it: the type code in word 3 of its
// devices' addresses and the name their traces and tree show.
struct KtDeviceKind {
    int32_t typeCode;
    const char* nameEnglish;
    const char* nameRussian;
    void* (*create)(PortBase* base, const DevAddr* portAddr, void* node); // null on failure (reported)
    void (*free)(void* device);
    void (*describe)(void* device, PlHandle file);
    void (*fill)(void* device, const int32_t* request);
    void (*start)(void* device);
    // Non-zero: consumed. `reception`: the packet's record in the port's call, in which the kind may run
    // its work in the port's own guard (KtReception).
    int (*receive)(void* device, const uint8_t* packet, uint32_t length, KtReception* reception);
};
// What receive gives when a fault, caught in a guard of its own, ended the packet as a fault in the
// reception's guard ends it: nothing more is done for that packet.
enum { KT_RECV_ABANDONED = -1 };

// A received packet's record in the port's call. A kind whose receive would take the faults of its work
// in a guard of its own may run that work in the port's guard instead (one guard less a packet): while
// `recover` is set, a fault in the port's guard is the kind's. The port then clears `recover` and calls it,
// in its guard (a fault of the report is the port's); it reports the fault as the kind's own guard would
// and gives KT_RECV_RESUME to have `resume` go on with the work (in the guard again), else what receive
// would have given; `resume` gives that too. The kind sets both and clears `recover` once its work ends.
enum { KT_RECV_RESUME = -2, KT_RECEPTION_STATE = 96 };
struct KtReception {
    int (*recover)(KtReception* reception, const PlFault* fault);
    int (*resume)(KtReception* reception);
    alignas(8) unsigned char state[KT_RECEPTION_STATE]; // the kind's record of the packet
};

// The kinds by which a node's type code is named, each at its code, with the names of a port's own nodes
// and of a code no kind has: the port layer's table of kinds fills it (port/kinds.cpp).
struct KtTypeNames {
    const KtDeviceKind* byCode[KT_DEVICE_SLOTS];
    const char* port;
    const char* unknown;
};
extern const KtTypeNames ktTypeNames;

// The check and the calls of the port's send routine are made in host/calls/, above the messages that
// report them.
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
