// Threads behind handles: created running or suspended; the handle is signalled once the routine ended
// (or the thread was terminated).
#include "platform/posix/machine.h"

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<unsigned> nextThreadId{0x1000};
thread_local emu::Thread* current = nullptr;

// How long TerminateThread lets a running routine end on its own (see plTerminateThread).
constexpr auto terminateGrace = std::chrono::milliseconds(2000);

void* start(void* raw) {
    // The thread owns one reference for its whole life, so a closed handle frees nothing under it.
    auto* holder = static_cast<std::shared_ptr<emu::Thread>*>(raw);
    std::shared_ptr<emu::Thread> thread = std::move(*holder);
    delete holder;
    current = thread.get();
    {
        std::unique_lock lock(thread->mutex);
        thread->changed.wait(lock, [&] { return thread->suspendCount == 0 || thread->terminated; });
        if (thread->terminated) return nullptr;
        thread->started = true;
    }
    const uint32_t exitCode = thread->routine(thread->parameter);
    // Outside the module's code, as FreeLibraryAndExitThread does it.
    if (thread->heldModule) dlclose(thread->heldModule);
    {
        std::lock_guard lock(thread->mutex);
        thread->routineDone = true;
        if (!thread->terminated) thread->exitCode = exitCode;
        thread->signalled = true;
    }
    thread->changed.notify_all();
    return nullptr;
}

} // namespace

using namespace emu;

extern "C" {

PlHandle plCreateThread(unsigned stackSize, PlThreadRoutine routine, void* parameter, unsigned flags,
                        unsigned* threadId) {
    if (!routine) {
        plSetLastError(87);
        return nullptr;
    }
    auto thread = std::make_shared<Thread>();
    thread->routine = routine;
    thread->parameter = parameter;
    thread->suspendCount = (flags & PL_CREATE_SUSPENDED) ? 1 : 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Small Windows stacks are too small for sanitized code; only larger requests are honoured.
    if (stackSize > (1u << 20)) pthread_attr_setstacksize(&attr, stackSize);
    auto* holder = new std::shared_ptr<Thread>(thread);
    pthread_t id;
    int failed = pthread_create(&id, &attr, start, holder);
    pthread_attr_destroy(&attr);
    if (failed) {
        delete holder;
        plSetLastError(PL_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId) *threadId = nextThreadId.fetch_add(4);
    return addHandle(std::move(thread));
}

void* plHoldModule(const void* address) {
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname) return nullptr;
    // Only a loaded library is held; the program itself is never unloaded.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

void plReleaseModule(void* module) {
    if (module) dlclose(module);
}

void plEndThreadReleasingModule(void* module, uint32_t) {
    if (!module) return;
    if (current)
        current->heldModule = module;
    else
        dlclose(module); // not a thread of the machine's: nothing runs after the routine
}

uint32_t plResumeThread(PlHandle handle) {
    auto thread = findAs<Thread>(handle, Kind::Thread);
    if (!thread) return 0xFFFFFFFFu;
    uint32_t previous;
    {
        std::lock_guard lock(thread->mutex);
        previous = thread->suspendCount;
        if (previous) --thread->suspendCount;
    }
    thread->changed.notify_all();
    return previous;
}

// A pthread cannot be killed safely. A routine that has not begun never runs. One that runs gets a
// short grace to end on its own (a worker told to stop usually does), so that the caller may free what
// it uses once this returns, as after a real TerminateThread; one that does not end is left running
// and its handle counts as ended all the same.
int plTerminateThread(PlHandle handle, uint32_t exitCode) {
    auto thread = findAs<Thread>(handle, Kind::Thread);
    if (!thread) return 0;
    {
        std::unique_lock lock(thread->mutex);
        if (thread->signalled) return 1;
        thread->terminated = true;
        thread->exitCode = exitCode;
        if (thread->started && current != thread.get())
            thread->changed.wait_for(lock, terminateGrace, [&] { return thread->routineDone; });
        thread->signalled = true;
    }
    thread->changed.notify_all();
    return 1;
}

} // extern "C"
