// The RQ-BUS link: frames built, checked and sent, the senders seen on the bus, the device's lifecycle and
// its worker, link supervision. The layers above (data, telecontrol) see this header only; each checked
// frame goes up through one entry the device fills in (RqbLinkUpper).
#pragma once

#include "host/diag/guard.h"
#include "host/channel/channel.h"
#include "timesync/tcor.h"

#include <string.h>

#define RQB_TAG_DEVICE 0x1D1E0707u
#define RQB_CHECK_MASK 0x5A3C96E1u // check word = CRC-32 ^ passwCrc ^ mask
#define RQB_FRAME_MAX_PAYLOAD 256u
#define RQB_FRAME_OVERHEAD 13u
#define RQB_FRAME_HEADER 9u // FA CE, sender id, N, type, COT
#define RQB_BUS_DEVICES 512
#define RQB_BUS_INDEX 1024 // places of the sender index: twice the senders, so a lookup stays short

// Frame types, and the select bit of a control frame's command byte (sent and answered).
enum : uint8_t {
    RQB_TYPE_ANALOGS = 1,
    RQB_TYPE_STATUSES = 2,
    RQB_TYPE_CONTROL = 3,
    RQB_TYPE_TIME = 4,
    RQB_TYPE_SILENCE = 5,
    RQB_TYPE_MESSAGE = 6,
};
#define RQB_CONTROL_SELECT 0x80u

struct RqbBusDevice {
    uint32_t id; // 0 free
    uint8_t lastN;
    uint8_t sqErr;
    uint32_t lastTime;
};

// A place of the senders' index: the id beside its slot, so a probe reads one place. Id 0: free.
struct RqbBusPlace {
    uint32_t id;
    uint16_t slot;
};

struct KtTracer;

// What the link hands up, filled in by the device that holds the link: `context` goes with every call.
struct RqbLinkUpper {
    // A checked frame of `length` bytes (at least RQB_FRAME_OVERHEAD). `tracer`: the frame's, taken in the
    // frame's guard; the item traces go through it too. False: a handler reported a host fault as the
    // frame's guard does, and the frame counts as not taken up.
    bool (*dispatch)(void* context, const uint8_t* frame, uint32_t length, uint32_t recvSeconds,
                     const KtTracer& tracer);
    void (*renew)(void* context); // the link came up (again): subscriptions renewed
    void (*pass)(void* context);  // one pass of the worker
};

struct RqbLink {
    uint32_t tag;
    PortBase* port;
    DevAddr addr; // word 3 = 1
    const RqbLinkUpper* upper;
    void* upperContext;
    PlHandle hThread;
    uint32_t threadId;
    void* module; // the worker's reference to this module
    PlHandle hStop;
    // The device's receiver records with the host: values are published and subscribed through mainSub,
    // commands come through both.
    RqbSubscriber mainSub;
    RqbSubscriber addSub;
    int32_t linkState;
    uint32_t linkCheckTick;
    uint32_t baseTma;
    uint32_t useCrc;
    uint32_t passwCrc;
    RqbBusDevice busDevices[RQB_BUS_DEVICES]; // tableLock
    RqbBusPlace busIndex[RQB_BUS_INDEX];      // tableLock: by the hash of the id
    uint16_t busCount;                        // tableLock: slots taken, from the front
    volatile uint32_t seq;
    PlLock tableLock; // the sender list's, and the value tables' above
    Tcor tcor;
    KtFaultSeries workerFaults; // the worker's thread only
};

const char* rqbTypeName(uint32_t type);
// Whole blocks of 32 bytes, so that a copy is a few moves and an entry is found by a shift.
struct RqbTypeName {
    char text[31]; // the longest name, also as UTF-8 where the compiler keeps it so
    uint8_t length;
};
static_assert(sizeof(RqbTypeName) == 32);
enum { RQB_TYPE_NAMES = 7 };
// By type, English then Russian, the unknown type first: one index, so a frame's name costs one lookup.
extern const RqbTypeName rqbTypeNames[RQB_TYPE_NAMES * 2];
inline const RqbTypeName& rqbTypeNameOf(uint32_t type) {
    type &= 0xFFu;
    return rqbTypeNames[(type < RQB_TYPE_NAMES ? type : 0) * 2 + (ktEnglish() ? 0 : 1)];
}
// The name at `out` (no zero added); writes 31 bytes, the callers' areas have the room.
inline char* rqbPutTypeName(char* out, uint32_t type) {
    const RqbTypeName& name = rqbTypeNameOf(type);
    // Read first: as far as the compiler knows, the copy could overwrite it.
    const uint8_t length = name.length;
    memcpy(out, name.text, sizeof name.text);
    return out + length;
}
int rqbSendFrame(RqbLink* link, const uint8_t* payload, uint32_t length, uint8_t type, uint8_t cot);
// A received frame, its steps in a guard of their own.
int rqbGotPacket(RqbLink* link, const uint8_t* frame, uint32_t length);
// The same for the port's call: the steps run in the port's guard, which hands their faults back through
// `reception` (KtReception).
int rqbReceive(RqbLink* link, const uint8_t* frame, uint32_t length, KtReception* reception);
uint32_t rqbCheckWord(const RqbLink* link, const uint8_t* bytes, uint32_t length);

// The link's part of making a device (its record zeroed): lock, stop event, address (the port's with the
// kind's type code in word 3), time corrector and settings. False after a message: the device is to be
// released.
bool rqbLinkInit(RqbLink* link, PortBase* base, const DevAddr* addr, void* node, uint32_t creationTick,
                 const RqbLinkUpper* upper, void* upperContext);
// The worker, made suspended; false after a message.
bool rqbLinkBeginWorker(RqbLink* link);
void rqbLinkStart(RqbLink* link);
// Stops the worker (waiting for it) and releases what rqbLinkInit made; a half-made link too.
void rqbLinkRelease(RqbLink* link);

unsigned HOST_THREAD_CC rqbThread(void* link);
// Asks the host for the link's state every poll period; renews the subscriptions on every link-up.
void rqbLinkCheck(RqbLink* link);

#define RQB_NO_SENDER 0xFFFFu                                      // no slot (rqbus/link/bus_senders.h)
bool rqbReadBusDevice(RqbLink* link, int slot, RqbBusDevice* out); // false: slot free

// Row records of the device's tree nodes, for the layers above.
void rqbSendRow(PortBase* port, const uint8_t* record, uint32_t recordLen, uint32_t row, uint8_t quality);
enum : uint8_t { RQB_ROW_NO_QUALITY = 0xFF };
inline void rqbPutRow16(uint8_t* at, uint32_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}
// An address a:b:c as three 16-bit words.
inline void rqbPutRowTma(uint8_t* at, uint32_t tma) {
    rqbPutRow16(at, tma >> 24);
    rqbPutRow16(at + 2, (tma >> 16) & 0xFF);
    rqbPutRow16(at + 4, tma & 0xFFFF);
}

// A subscription list on the worker's stack, handed to the host whenever it is full and once at the end.
struct RqbSubscriptionBatch {
    enum : uint32_t { kListMax = 128 }; // entries per dftSubscribe call
    RqbLink* link;
    uint16_t count = 0;
    SubscriptionEntry list[kListMax];

    explicit RqbSubscriptionBatch(RqbLink* owner) : link(owner) {}
    void add(RqbSubscriber* subscriber, uint16_t objectClass, uint8_t mode, uint32_t tmaHigh, uint16_t c) {
        SubscriptionEntry& e = list[count++];
        e.subscriber = subscriber;
        e.objectClass = objectClass;
        e.one = 1;
        e.mode = mode;
        e.a = (uint16_t)(tmaHigh >> 24);
        e.b = (uint16_t)((tmaHigh >> 16) & 0xFF);
        e.c = c;
        if (count == kListMax) flush();
    }
    void flush();
};
