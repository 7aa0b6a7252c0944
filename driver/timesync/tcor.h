// The time corrector every device embeds: validity check, system clock correction, precise clock and
// its status report.
#pragma once

#include "host/channel/channel.h"

struct Tcor {
    PortBase* port;
    const DevAddr* addr;
    uint8_t pfcOn;
    volatile int64_t* pfcShared; // host's precise-clock block: counter at 0, base at 8
    uint64_t freq;
    uint64_t lastDevUs;
    uint64_t lastPc;
    uint32_t ok;
    uint32_t bad;
    uint32_t okTotal;
    uint32_t badTotal;
    int64_t d;
    int64_t dSum;
    uint8_t corrTime;
    uint8_t useLog;
    uint32_t trigCom;
    PlHandle hCom; // 0 never opened, PL_INVALID_HANDLE failed
    int64_t lastGpsMs;
    int64_t lastSysMs;
    uint32_t lastCheckTick;
    uint32_t validityTma;
    volatile uint32_t lastGoodTick; // interlocked only
    int32_t validity;               // -1 unknown, 0, 1
    int64_t sysGuard;
    uint32_t sysInconsistent;
    int64_t pfcGuard;
    uint32_t pfcInconsistent;
};

// Configuration keys of one device kind.
struct TcorKeys {
    const char* corrTime;
    const char* useLog;
    const char* trigCom;
    const char* timeValidityStatus;
    int validityMaxChars; // 511 KORVEN-IP-T, 127 RQ-BUS
};
extern const TcorKeys tcorXaltKeys;
extern const TcorKeys tcorRqbKeys;

// Initial values; creationTick is the tick taken when creation of the device began.
void tcorInit(Tcor* tcor, PortBase* port, const DevAddr* addr, uint32_t creationTick);
void tcorSetup(Tcor* tcor, void* node, const TcorKeys* keys);
void tcorTick(Tcor* tcor);
void tcorConfirm(Tcor* tcor);
void setTrigLine(PlHandle com, bool raise);
void tcorRelease(Tcor* tcor);
bool isAdministrator();

// A device time: 0 when correction is off (not consumed), 1 otherwise.
int tcorGotTime(Tcor* tcor, uint32_t seconds, uint16_t ms, const uint8_t* frame, uint32_t frameLen);
void sysClockCorrect(Tcor* tcor, uint32_t seconds, uint16_t ms, int year, int month, int day, int hour,
                     int minute, int second);
bool tcorStepGuard(int64_t* record, int64_t deviceMs, int64_t localMs); // true: accept
void tcorMessage(Tcor* tcor, const char* text, bool important);
bool ktSetLocalTime(int year, int month, int day, int hour, int minute, int second, int ms);
bool ktEnablePrivilege(const char* name);

volatile int64_t* pfcSharedBlock(Tcor* tcor);
void pfcUpdate(Tcor* tcor, uint32_t seconds, uint16_t ms);
uint64_t pfcCounterUs(uint64_t counter, uint64_t freq); // overflow-free counter conversion
int64_t pfcNowUs(volatile int64_t* block, uint64_t freq);
bool pfcExactTime(Tcor* tcor, PlSystemTime* out);

void tcorReport(Tcor* tcor);

// "%02u.%02u.%04u %02u:%02u:%02u.%03u"; buffer of at least 32 bytes.
char* tcorDateText(char* buffer, int year, int month, int day, int hour, int minute, int second, unsigned ms);
