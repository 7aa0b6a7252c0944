// KORVEN-IP-T unit: device record, configuration, worker, packets, tree rows.
#pragma once

#include "host/diag/guard.h"
#include "xalt/xalt_kind.h"
#include "timesync/tcor.h"

enum {
    XALT_BLOCKS = 256,         // analog blocks 0..255
    XALT_BLOCK_ANALOGS = 64,   // analogs per block
    XALT_STATUSES = 32,        // statuses 0..31
    XALT_STALE_SECONDS = 60000 // an analog silent longer than this is published as not valid
};

struct XaltAnalog {
    uint8_t configured;
    int16_t value;
    uint32_t tma;
    uint32_t time;
};

struct XaltStatus {
    uint8_t configured;
    uint16_t value;
    uint32_t tma;
    uint32_t time;
};

struct XaltDevice {
    PortBase* port;
    DevAddr addr;
    PlHandle hStop;
    PlHandle hThread;
    uint32_t threadId;
    void* module; // the worker's reference to this module
    Tcor tcor;
    uint8_t macFilter;
    uint8_t mac[6];
    XaltAnalog* analogBlocks[256]; // 64 entries each, only for configured blocks
    XaltStatus statuses[32];
    KtFaultSeries workerFaults; // the worker's thread only
};

// The unit address filter text in one of its four forms; false: no filter.
bool xaltParseMac(const char* text, uint8_t mac[6]);

XaltDevice* xaltAllocDev(PortBase* port, const DevAddr* portAddr, void* node);
// A port's device record of this kind (ktPortDevice(base, ktXaltKind)) as what it is.
XaltDevice* xaltDeviceOf(void* device);
void xaltFreeDev(XaltDevice* dev);
unsigned HOST_THREAD_CC xaltThread(void* dev);
void xaltPass(XaltDevice* dev); // one pass of the worker, guarded
void xaltCheckStale(XaltDevice* dev);

int xaltGotPacket(XaltDevice* dev, const uint8_t* data, uint32_t len);
bool xaltCheckHeader(XaltDevice* dev, const uint8_t* data);
int xaltRecvTime(XaltDevice* dev, const uint8_t* msg, uint32_t msgLen, const uint8_t* frame,
                 uint32_t frameLen);
int xaltRecvAnalogs(XaltDevice* dev, uint8_t block, uint8_t first, const uint8_t* msg, uint32_t msgLen,
                    const uint8_t* frame, uint32_t frameLen);
int xaltRecvStatuses(XaltDevice* dev, const uint8_t* body, uint32_t bodyLen, const uint8_t* frame,
                     uint32_t frameLen);

void xaltTreeDescribe(XaltDevice* dev, PlHandle file);
void xaltTreeData(XaltDevice* dev, const int32_t* request);
void xaltSendStatusRows(XaltDevice* dev);
void xaltSendAnalogRows(XaltDevice* dev, uint32_t block);
