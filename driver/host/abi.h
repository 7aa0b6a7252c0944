// Binary interface between the driver and its host: calling conventions, the records the host reads or
// writes, and the layout of the host function table. Every record here is a contract with the host; the
// 32-bit builds pin sizes and offsets at compile time. 64-bit builds (Linux development only) widen
// pointer fields to 8 bytes and nothing else.
#pragma once

#include <stddef.h>
#include <stdint.h>

// One macro per interface, so a host with another convention is a one-line change.
#if defined(_WIN32) && defined(__i386__)
#define HOST_EXPORT_CC __cdecl   // TMInit, TMRecv
#define HOST_SEND_CC __cdecl     // PortTarget.Send
#define HOST_DFT_CC __cdecl      // host function table entries
#define HOST_HANDLER_CC __cdecl  // RqbSubscriber.handler
#define HOST_QVS_CC __cdecl      // QVSHARE functions
#define HOST_THREAD_CC __stdcall // thread routine handed to qvsBeginThread
#else
#define HOST_EXPORT_CC
#define HOST_SEND_CC
#define HOST_DFT_CC
#define HOST_HANDLER_CC
#define HOST_QVS_CC
#define HOST_THREAD_CC
#endif

#if defined(_WIN32)
#define HOST_EXPORT __declspec(dllexport)
#else
#define HOST_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- port descriptor -------------------------------------------------------------------------------

typedef int32_t(HOST_SEND_CC* PortSendFn)(uint32_t d, uint32_t a, uint32_t p, uint8_t code, const void* data,
                                          uint32_t length, uint32_t limit);

// The host's port descriptor; TMInit gets the host's port record, which holds it at byte 140.
typedef struct PortTarget {
    uint32_t D;
    int32_t A;
    int32_t P;
    uint8_t reserved12[8];
    uint8_t portCode;
    uint8_t reserved21[3];
    PortSendFn Send; // may be null
    uint8_t reserved28[12];
    void* slot; // belongs to the driver: its PortBase or null
} PortTarget;

// PortTarget inside the host's port record: byte 140; 64-bit builds round it up to 144 so that the
// descriptor's pointers stay aligned.
#define HOST_PORT_TARGET_OFFSET (sizeof(void*) == 4 ? 140u : 144u)

// Send's first argument addressing the host's channels rather than the field.
#define HOST_SEND_TMS ((uint32_t)-1)
#define HOST_SEND_USERDATA ((uint32_t)-3)
#define HOST_SEND_FRAME_LIMIT 4000u

// ---- value records ---------------------------------------------------------------------------------

#pragma pack(push, 1)
typedef struct ValueRecord {
    uint16_t tmaA;
    uint16_t tmaB;
    uint16_t tmaC;
    uint8_t kind;    // 16 status, 32 analog16, 192 float; bit 0 set when any quality condition holds
    uint8_t quality; // bit 0 not valid, bit 3 flagged
    uint8_t bits;    // 1, 16, 32; 0 = no value
    uint8_t value[4];
} ValueRecord;

typedef struct ValueTime {
    uint32_t time; // uxtime seconds, 0 unknown
    uint16_t ms;
    uint16_t flags; // bit 2: invalid
} ValueTime;
#pragma pack(pop)

enum { HOST_KIND_STATUS = 16, HOST_KIND_ANALOG16 = 32, HOST_KIND_FLOAT = 192 };
enum { HOST_QUALITY_NOT_VALID = 1, HOST_QUALITY_FLAGGED = 8 };
enum { HOST_TIME_FLAG_INVALID = 4 };

// ---- receiver record -------------------------------------------------------------------------------

struct RqbSubscriber;
typedef void(HOST_HANDLER_CC* HostHandlerFn)(struct RqbSubscriber* record, const uint8_t* hostMessage);

typedef struct RqbSubscriber {
    uint32_t check;        // (uint32_t)(uintptr_t)record ^ HOST_SUBSCRIBER_CHECK_MASK
    HostHandlerFn handler; // rqbHostCommand
    uintptr_t handlerNot;  // ~handler (32 bits in the host's build)
    uint32_t tag;          // HOST_TAG_SUBSCRIBER
    void* device;          // what receives the record's commands: the device's telecontrol record
} RqbSubscriber;

#define HOST_SUBSCRIBER_CHECK_MASK 0x1D1E5AA5u
#define HOST_TAG_SUBSCRIBER 0x1D1EF9EAu

// HostMessage: what the driver reads of an operator command (at least 22 bytes).
enum {
    HOST_MSG_CODE = 6,  // u16: 1024 or 0x8400
    HOST_MSG_TMA_A = 8, // u16
    HOST_MSG_TMA_B = 10,
    HOST_MSG_TMA_C = 12,
    HOST_MSG_ON = 14,  // u32
    HOST_MSG_REF = 18, // u32
    HOST_MSG_SIZE = 22
};

// Result of a telecontrol command, handed to the TMS channel. Zero-filled apart from the fields below.
typedef struct ResultRecord {
    uint8_t reserved0[6];
    uint16_t msgCode; // 7
    uint8_t reserved8[8];
    uint32_t cmdRef;
    uint32_t success;
} ResultRecord;

// ---- subscriptions ---------------------------------------------------------------------------------

#pragma pack(push, 1)
typedef struct SubscriptionEntry {
    RqbSubscriber* subscriber; // 32-bit pointer in the host's build
    uint16_t objectClass;      // 0x8000 statuses and controls, 0x8001 analogs
    uint8_t one;               // always 1
    uint8_t mode;              // 0 values, 2 ordinary control, 4 additional control
    uint16_t a;
    uint16_t b;
    uint16_t c;
} SubscriptionEntry;
#pragma pack(pop)

#define HOST_CLASS_STATUS 0x8000u
#define HOST_CLASS_ANALOG 0x8001u

// ---- host function table ---------------------------------------------------------------------------

typedef int(HOST_DFT_CC* DftTraceFn)(const int32_t* devAddr, int direction, const char* text,
                                     const char* typeName, const uint8_t* frame, uint32_t length);
typedef int(HOST_DFT_CC* DftPutValueFn)(const ValueRecord* value, const ValueTime* time, uint16_t stateCode,
                                        RqbSubscriber* context);
typedef int(HOST_DFT_CC* DftSubscribeFn)(const int32_t* devAddr, uint16_t count,
                                         const SubscriptionEntry* list);
typedef int(HOST_DFT_CC* DftPortMessageFn)(const int32_t* devAddr, int level, const char* text);
typedef uint8_t(HOST_DFT_CC* DftEnumObjectsFn)(uint16_t objectClass, uint32_t capacity, uint16_t* numbers,
                                               uint16_t a, uint16_t b, uint16_t first);

#define HOST_DFT_SIGNATURE 0x00444654u
enum {
    HOST_DFT_TRACE = 20,
    HOST_DFT_RESERVED64 = 64,
    HOST_DFT_PUT_VALUE = 100,
    HOST_DFT_SUBSCRIBE = 104,
    HOST_DFT_PORT_MESSAGE = 108,
    HOST_DFT_ENUM_OBJECTS = 112
};

// Byte position of the entry the host's 32-bit layout places at `offset`. The table starts with two
// 32-bit words (signature, size); in 64-bit builds every 4-byte slot after them is widened to 8 bytes.
static inline size_t hostDftEntryPos(uint32_t offset) {
    return sizeof(void*) == 4 ? (size_t)offset : 8u + ((size_t)offset - 8u) * 2u;
}

#ifdef __cplusplus
}
#endif

// Layout checks of every field, in C as in C++. The records with pointers are pinned in 32-bit builds
// only (the host's), the packed ones everywhere.
#ifdef __cplusplus
#define HOST_LAYOUT(condition, record) static_assert(condition, record " layout")
#else
#define HOST_LAYOUT(condition, record) _Static_assert(condition, record " layout")
#endif

#if defined(__i386__)
HOST_LAYOUT(sizeof(PortTarget) == 44, "PortTarget");
HOST_LAYOUT(offsetof(PortTarget, D) == 0, "PortTarget");
HOST_LAYOUT(offsetof(PortTarget, A) == 4, "PortTarget");
HOST_LAYOUT(offsetof(PortTarget, P) == 8, "PortTarget");
HOST_LAYOUT(offsetof(PortTarget, reserved12) == 12, "PortTarget");
HOST_LAYOUT(offsetof(PortTarget, portCode) == 20, "PortTarget");
HOST_LAYOUT(offsetof(PortTarget, reserved21) == 21, "PortTarget");
HOST_LAYOUT(offsetof(PortTarget, Send) == 24, "PortTarget");
HOST_LAYOUT(offsetof(PortTarget, reserved28) == 28, "PortTarget");
HOST_LAYOUT(offsetof(PortTarget, slot) == 40, "PortTarget");
HOST_LAYOUT(sizeof(RqbSubscriber) == 20, "RqbSubscriber");
HOST_LAYOUT(offsetof(RqbSubscriber, check) == 0, "RqbSubscriber");
HOST_LAYOUT(offsetof(RqbSubscriber, handler) == 4, "RqbSubscriber");
HOST_LAYOUT(offsetof(RqbSubscriber, handlerNot) == 8, "RqbSubscriber");
HOST_LAYOUT(offsetof(RqbSubscriber, tag) == 12, "RqbSubscriber");
HOST_LAYOUT(offsetof(RqbSubscriber, device) == 16, "RqbSubscriber");
HOST_LAYOUT(sizeof(SubscriptionEntry) == 14, "SubscriptionEntry");
HOST_LAYOUT(offsetof(SubscriptionEntry, subscriber) == 0, "SubscriptionEntry");
HOST_LAYOUT(offsetof(SubscriptionEntry, objectClass) == 4, "SubscriptionEntry");
HOST_LAYOUT(offsetof(SubscriptionEntry, one) == 6, "SubscriptionEntry");
HOST_LAYOUT(offsetof(SubscriptionEntry, mode) == 7, "SubscriptionEntry");
HOST_LAYOUT(offsetof(SubscriptionEntry, a) == 8, "SubscriptionEntry");
HOST_LAYOUT(offsetof(SubscriptionEntry, b) == 10, "SubscriptionEntry");
HOST_LAYOUT(offsetof(SubscriptionEntry, c) == 12, "SubscriptionEntry");
#endif
HOST_LAYOUT(sizeof(ValueRecord) == 13, "ValueRecord");
HOST_LAYOUT(offsetof(ValueRecord, tmaA) == 0, "ValueRecord");
HOST_LAYOUT(offsetof(ValueRecord, tmaB) == 2, "ValueRecord");
HOST_LAYOUT(offsetof(ValueRecord, tmaC) == 4, "ValueRecord");
HOST_LAYOUT(offsetof(ValueRecord, kind) == 6, "ValueRecord");
HOST_LAYOUT(offsetof(ValueRecord, quality) == 7, "ValueRecord");
HOST_LAYOUT(offsetof(ValueRecord, bits) == 8, "ValueRecord");
HOST_LAYOUT(offsetof(ValueRecord, value) == 9, "ValueRecord");
HOST_LAYOUT(sizeof(ValueTime) == 8, "ValueTime");
HOST_LAYOUT(offsetof(ValueTime, time) == 0, "ValueTime");
HOST_LAYOUT(offsetof(ValueTime, ms) == 4, "ValueTime");
HOST_LAYOUT(offsetof(ValueTime, flags) == 6, "ValueTime");
HOST_LAYOUT(sizeof(ResultRecord) == 24, "ResultRecord");
HOST_LAYOUT(offsetof(ResultRecord, reserved0) == 0, "ResultRecord");
HOST_LAYOUT(offsetof(ResultRecord, msgCode) == 6, "ResultRecord");
HOST_LAYOUT(offsetof(ResultRecord, reserved8) == 8, "ResultRecord");
HOST_LAYOUT(offsetof(ResultRecord, cmdRef) == 16, "ResultRecord");
HOST_LAYOUT(offsetof(ResultRecord, success) == 20, "ResultRecord");
