// Events, waits, threads and handles: the system's own objects.
#include "platform/platform.h"

#include <process.h>
#include <windows.h>

extern "C" {

PlHandle plCreateEvent(int manualReset, int initialState) {
    return CreateEventA(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, nullptr);
}

int plSetEvent(PlHandle event) {
    return SetEvent(event) ? 1 : 0;
}

uint32_t plWait(PlHandle handle, uint32_t timeoutMs) {
    // The system's wait result goes back unchanged: 0 when signalled, WAIT_TIMEOUT when the time
    // ran out, WAIT_FAILED on error.
    return WaitForSingleObject(handle, timeoutMs);
}

uint32_t plResumeThread(PlHandle thread) {
    // Gives the suspend count from before the call, or 0xFFFFFFFF on failure.
    return ResumeThread(thread);
}

int plTerminateThread(PlHandle thread, uint32_t exitCode) {
    // The thread stops wherever it is, without unwinding: a critical section it holds stays held.
    return TerminateThread(thread, exitCode) ? 1 : 0;
}

int plCloseHandle(PlHandle handle) {
    return CloseHandle(handle) ? 1 : 0;
}

uint32_t plGetLastError(void) {
    return GetLastError();
}

void plSetLastError(uint32_t code) {
    SetLastError(code);
}

// The C runtime's thread start, so that the routine may use the runtime freely.
PlHandle plCreateThread(unsigned stackSize, PlThreadRoutine routine, void* parameter, unsigned flags,
                        unsigned* threadId) {
    unsigned id = 0;
    // Returns 0 on failure, which becomes a null handle. The runtime does not close this handle
    // when the routine returns, so the caller must pass it to plCloseHandle.
    uintptr_t thread = _beginthreadex(nullptr, stackSize, routine, parameter,
                                      (flags & PL_CREATE_SUSPENDED) ? CREATE_SUSPENDED : 0, &id);
    if (threadId) *threadId = id;
    return reinterpret_cast<PlHandle>(thread);
}

} // extern "C"
