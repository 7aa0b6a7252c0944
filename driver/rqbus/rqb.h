// RQ-BUS device: the record shared by the link (frames, lifecycle, worker), telecontrol (host commands,
// lock-out, the worker's step, answers, controls from configuration) and the data side (dispatch, value
// tables, subscriptions, statuses and analogs, time stamps, tree rows).
#pragma once

#include "host/diag/guard.h"
#include "rqbus/rqb_kind.h"
#include "rqbus/control/control_state.h"
#include "timesync/tcor.h"

#include <string.h>

#define RQB_TAG_DEVICE 0x1D1E0707u
#define RQB_CHECK_MASK 0x5A3C96E1u // check word = CRC-32 ^ passwCrc ^ mask
#define RQB_FRAME_MAX_PAYLOAD 256u
#define RQB_FRAME_OVERHEAD 13u
#define RQB_FRAME_HEADER 9u // FA CE, sender id, N, type, COT
#define RQB_BUS_DEVICES 512
#define RQB_BUS_INDEX 1024 // places of the sender index: twice the senders, so a lookup stays short
#define RQB_LOCKOUT_MS 20000u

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

struct RqbValue {
    uint32_t value; // analog: IEEE-754 bits; status: 0/1 in the low 16 bits
    uint32_t time;  // uxtime seconds; 0 nothing received
    uint16_t ms;
    uint8_t q;
    uint8_t mark; // bit 0: configured in the host
};

struct RqbBusDevice {
    uint32_t id; // 0 free
    uint8_t lastN;
    uint8_t sqErr;
    uint32_t lastTime;
};

struct RqbControl {
    RqbControl* next;
    uint16_t number;
    uint8_t onOff;
    uint8_t additional;
    RqbControlState state; // controlLock
    uint32_t cmdRef;
    uint32_t tma;
    uint16_t result; // RQB_RESULT_CARRIED_OUT or RQB_RESULT_FAILED
};

struct RqbControlIndex;

struct RqbDevice {
    uint32_t tag;
    PortBase* port;
    DevAddr addr;         // word 3 = 1
    DevAddr statusesAddr; // word 4 = 1
    DevAddr analogsAddr;  // word 4 = 2
    DevAddr controlsAddr; // word 4 = 4
    PlHandle hThread;
    uint32_t threadId;
    void* module; // the worker's reference to this module
    PlHandle hStop;
    RqbSubscriber mainSub;
    RqbSubscriber addSub;
    int32_t linkState;
    uint32_t linkCheckTick;
    uint32_t baseTma;
    uint32_t useCrc;
    uint32_t passwCrc;
    RqbBusDevice busDevices[RQB_BUS_DEVICES]; // tableLock
    uint16_t busIndex[RQB_BUS_INDEX];         // tableLock: slot + 1 by the hash of the id, 0 free
    uint16_t busCount;                        // tableLock: slots taken, from the front
    volatile uint32_t seq;
    PlLock tableLock;
    PlLock controlLock;
    RqbValue* valuePages[2][256];  // tableLock
    volatile uint32_t tcStartTick; // interlocked only
    RqbControl* controls;
    RqbControlIndex* controlIndex; // the controls by number; null or partial: walk the list
    Tcor tcor;
    // A referenced command whose control a later command overwrote: reported at the next pass (controlLock).
    uint32_t lostRef;
    uint32_t lostStart; // the lock-out it started
    uint16_t lostResult;
    KtFaultSeries workerFaults; // the worker's thread only
};

struct KtTracer;

// ---- link ------------------------------------------------------------------------------------------
const char* rqbTypeName(uint32_t type);
// Whole blocks of 32 bytes, so that a copy is a few moves and an entry is found by a shift.
struct RqbTypeName {
    char text[31]; // the longest name, also as UTF-8 where the compiler keeps it so
    uint8_t length;
};
static_assert(sizeof(RqbTypeName) == 32);
enum { RQB_TYPE_NAMES = 7 };
extern const RqbTypeName rqbTypeNames[RQB_TYPE_NAMES][2]; // by type, English then Russian; [0]: unknown
inline const RqbTypeName& rqbTypeNameOf(uint32_t type) {
    type &= 0xFFu;
    return rqbTypeNames[type < RQB_TYPE_NAMES ? type : 0][ktEnglish() ? 0 : 1];
}
// The name at `out` (no zero added); writes 31 bytes, the callers' areas have the room.
inline char* rqbPutTypeName(char* out, uint32_t type) {
    const RqbTypeName& name = rqbTypeNameOf(type);
    // Read first: as far as the compiler knows, the copy could overwrite it.
    const uint8_t length = name.length;
    memcpy(out, name.text, sizeof name.text);
    return out + length;
}
int rqbSendFrame(RqbDevice* dev, const uint8_t* payload, uint32_t length, uint8_t type, uint8_t cot);
int rqbGotPacket(RqbDevice* dev, const uint8_t* frame, uint32_t length);
uint32_t rqbCheckWord(const RqbDevice* dev, const uint8_t* bytes, uint32_t length);

RqbDevice* rqbAllocDev(PortBase* base, const DevAddr* portAddr, void* node);
// The device's controls, one "TMO_QRB_CTRL" node after another, in the order configured; of controls with
// one number the first is kept. Each node costs the same however many came before it.
class RqbControlReader {
  public:
    explicit RqbControlReader(RqbDevice* dev);
    void add(void* node);

  private:
    RqbDevice* dev_;
    RqbControl** tail_;
    uint32_t taken_[65536 / 32]; // by number
};
uint32_t rqbGetCtlTma(void* node, const char* key);
// The control with `number`, null for none: the same one as a walk of the list finds, at a cost that does
// not grow with the list. Indexed once the controls are read; freed with the device.
RqbControl* rqbFindControl(const RqbDevice* dev, uint16_t number);
void rqbIndexControls(RqbDevice* dev);
void rqbFreeControlIndex(RqbDevice* dev);
void rqbStartDev(RqbDevice* dev);
void rqbFreeDev(RqbDevice* dev);

unsigned HOST_THREAD_CC rqbThread(void* dev);
void rqbPass(RqbDevice* dev); // one pass of the worker, guarded: link supervision, telecontrol, time validity
void rqbLinkCheck(RqbDevice* dev);
void rqbResubscribe(RqbDevice* dev);
void rqbMarkConfigured(RqbDevice* dev, uint16_t objectClass);
void rqbSubscribeValues(RqbDevice* dev, uint16_t objectClass, uint8_t mode);
void rqbSubscribeControls(RqbDevice* dev);

RqbSubscriber* rqbInitSubscriber(RqbSubscriber* record, RqbDevice* dev);
void HOST_HANDLER_CC rqbHostCommand(RqbSubscriber* record, const uint8_t* message);
void rqbAcceptCommand(RqbDevice* dev, uint16_t a, uint16_t b, uint16_t c, bool on, uint32_t cmdRef);
void rqbActivateTelecontrol(RqbDevice* dev, RqbControl* control, bool on, uint32_t cmdRef);
void rqbControlError(RqbDevice* dev, RqbControl* control, uint16_t code);
void rqbTcProc(RqbDevice* dev);
void rqbReportResult(RqbDevice* dev, uint32_t cmdRef, uint16_t result);

// ---- data ------------------------------------------------------------------------------------------
// A checked frame of `length` bytes (at least RQB_FRAME_OVERHEAD) to the handler of its type. `tracer`: the
// frame's, taken in the frame's guard; the item traces go through it too. False: a handler reported a host
// fault as the frame's guard does, and the frame counts as not taken up.
bool rqbRecvDispatch(RqbDevice* dev, const uint8_t* frame, uint32_t length, uint32_t recvSeconds,
                     const KtTracer& tracer);
// The frame's sender into the device list (a new one into the first free slot): its slot, or RQB_NO_SENDER
// for sender 0 or a full list. Caller holds tableLock and a guard (the id is read from the frame).
#define RQB_NO_SENDER 0xFFFFu
uint16_t rqbEnterSender(RqbDevice* dev, const uint8_t* frame, uint32_t recvSeconds);

// Value tables. rqbV hands out an entry's address; entry fields are then read and written through the
// helpers below, which hold tableLock while they copy, so a reader sees every field from one update.
RqbValue* rqbV(RqbDevice* dev, uint16_t objectClass, uint16_t number, bool create);
bool rqbReadValue(RqbDevice* dev, uint16_t objectClass, uint16_t number, RqbValue* out);
bool rqbMarkValue(RqbDevice* dev, uint16_t objectClass, uint16_t number); // creates the entry
bool rqbReadBusDevice(RqbDevice* dev, int slot, RqbBusDevice* out);       // false: slot free

void rqbRecvAnalogS(RqbDevice* dev, uint32_t recvSeconds, const uint8_t* payload, uint32_t payloadLen,
                    const KtTracer& tracer);
// False after a host fault, reported.
bool rqbRecvStatuses(RqbDevice* dev, uint32_t recvSeconds, const uint8_t* payload, uint32_t payloadLen,
                     const KtTracer& tracer);
void rqbRecvControl(RqbDevice* dev, const uint8_t* payload, uint32_t payloadLen, uint8_t cot);

struct RqbStamp {
    uint32_t seconds; // 0: rejected
    uint16_t ms;
    uint8_t marks; // 0x80 iv, 0x40 r1
};
RqbStamp rqbDecodeTimeStamp(const uint8_t* stamp);
char* rqbTimeStampText(const uint8_t* stamp, char* buffer); // buffer of at least 64 bytes
void rqbRecvTime(RqbDevice* dev, const uint8_t* payload, uint32_t payloadLen);

void rqbTreeDescribe(RqbDevice* dev, PlHandle file);
void rqbTreeData(RqbDevice* dev, const int32_t* request);
void rqbSendStatusRows(RqbDevice* dev);
void rqbSendAnalogRows(RqbDevice* dev);
void rqbSendControlRows(RqbDevice* dev);
void rqbSendDeviceRows(RqbDevice* dev);
void rqbSendRow(PortBase* port, const uint8_t* record, uint32_t recordLen, uint32_t row, uint8_t quality);
