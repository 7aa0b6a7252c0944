// Control of the emulated Windows machine of the POSIX backend. Tests and the bench host steer it; the
// driver never includes this. Nothing here touches the real machine's clock.
#pragma once

#include "platform/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

// Everything back to a fresh machine: tick and clock follow real time, administrator, privilege
// grantable, SetSystemTime works, allocations succeed, COM ports 1..16 exist, no logs.
PL_API void emuReset(void);

// Tick counter. Manual mode freezes it at a value that only emuSetTick/emuAdvanceTick move.
PL_API void emuSetTick(uint32_t tick);
PL_API void emuAdvanceTick(uint32_t ms);
PL_API void emuTickFollowsRealTime(void);

// System clock, milliseconds since 1970-01-01 00:00:00 GMT. Frozen after emuSetClockMs until
// emuClockFollowsRealTime; plSetSystemTime moves it either way.
PL_API void emuSetClockMs(int64_t unixMs);
PL_API void emuAdvanceClockMs(int64_t ms);
PL_API int64_t emuClockMs(void);
PL_API void emuClockFollowsRealTime(void);
PL_API uint32_t emuSetSystemTimeCalls(void); // successful plSetSystemTime calls since reset

// Token.
PL_API void emuSetAdministrator(int yes);
PL_API void emuSetPrivilegeGrantable(int yes);
PL_API void emuFailSetSystemTime(uint32_t errorCode); // 0: succeed again

// Allocation: `count` further plAlloc calls succeed, then every one fails; -1 never fails.
PL_API void emuFailAllocAfter(long count);
PL_API long emuLiveAllocations(void);          // plAlloc blocks not yet released
PL_API void emuFailNextEvents(int count);      // the next `count` plCreateEvent calls fail
PL_API void emuFailNextThreadWaits(int count); // the next `count` waits on thread handles time out at once
// The wait on an event that goes on now, or else the next one, ends at once with `result` unless the event
// is signalled: PL_WAIT_TIMEOUT (a worker's next pass without its interval in real time), PL_WAIT_FAILED
// (last error PL_ERROR_INVALID_HANDLE) or PL_WAIT_OBJECT_0 (as if signalled, the event left as it is).
// Several calls end as many waits, in the order of the calls. 0 when the handle is no event.
PL_API int emuEndWait(PlHandle event, uint32_t result);

// COM ports: which exist, and the RTS changes each has seen ('+' raise, '-' clear), oldest first.
PL_API void emuSetComPortPresent(uint32_t number, int present);
PL_API const char* emuRtsLog(uint32_t number);
PL_API int emuComPortOpen(uint32_t number); // currently open handles on it

// In-memory files for tree lines.
PL_API PlHandle emuCreateMemoryFile(void);
PL_API size_t emuMemoryFileData(PlHandle file, const uint8_t** data);
PL_API void emuMemoryFileClear(PlHandle file);

#ifdef __cplusplus
}
#endif
