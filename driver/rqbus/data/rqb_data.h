// RQ-BUS data: the value tables, subscriptions, STATUSes and ANALOGs, time stamps, TIME frames and the
// rows of the value nodes. It sees the link (rqbus/link/rqb_link.h) and nothing else of the device.
#pragma once

#include "rqbus/link/rqb_link.h"

struct RqbValue {
    uint32_t value; // analog: IEEE-754 bits; status: 0/1 in the low 16 bits
    uint32_t time;  // uxtime seconds; 0 nothing received
    uint16_t ms;
    uint8_t q;
    uint8_t mark; // bit 0: configured in the host
};

struct RqbData {
    RqbLink* link;
    DevAddr statusesAddr;         // word 4 = 1
    DevAddr analogsAddr;          // word 4 = 2
    RqbValue* valuePages[2][256]; // link->tableLock
};

// Data's part of making a device, once the link has its address; and of releasing it.
void rqbDataInit(RqbData* data, RqbLink* link);
void rqbDataRelease(RqbData* data);

// Value tables. rqbV hands out an entry's address; entry fields are then read and written through the
// helpers below, which hold tableLock while they copy, so a reader sees every field from one update.
RqbValue* rqbV(RqbData* dev, uint16_t objectClass, uint16_t number, bool create);
bool rqbReadValue(RqbData* dev, uint16_t objectClass, uint16_t number, RqbValue* out);
bool rqbMarkValue(RqbData* dev, uint16_t objectClass, uint16_t number); // creates the entry

void rqbRecvAnalogS(RqbData* dev, uint32_t recvSeconds, const uint8_t* payload, uint32_t payloadLen,
                    const KtTracer& tracer);
// False after a host fault, reported.
bool rqbRecvStatuses(RqbData* dev, uint32_t recvSeconds, const uint8_t* payload, uint32_t payloadLen,
                     const KtTracer& tracer);

struct RqbStamp {
    uint32_t seconds; // 0: rejected
    uint16_t ms;
    uint8_t marks; // 0x80 iv, 0x40 r1
};
RqbStamp rqbDecodeTimeStamp(const uint8_t* stamp);
char* rqbTimeStampText(const uint8_t* stamp, char* buffer); // buffer of at least 64 bytes
void rqbRecvTime(RqbData* dev, const uint8_t* payload, uint32_t payloadLen);

// The value objects' subscriptions: configured marks asked of the host, then the marked ones subscribed.
void rqbMarkConfigured(RqbData* dev, uint16_t objectClass);
void rqbSubscribeValues(RqbData* dev, uint16_t objectClass, uint8_t mode);

void rqbSendStatusRows(RqbData* dev);
void rqbSendAnalogRows(RqbData* dev);
void rqbSendDeviceRows(RqbData* dev);
