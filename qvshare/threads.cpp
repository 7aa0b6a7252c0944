// Thread start for the driver's workers, through the platform seam; remembers the last request.
#include "qvshare/parts.h"
#include "qvshare/qvshare_ref.h"

#include <mutex>
#include <string>

namespace {

// One record behind one lock: qvsBeginThread writes the last request into it and counts down the
// forced failures, while the qvsRef functions arm that count or read the request back.
struct Threads {
    std::mutex lock;
    int failNext = 0;
    std::string lastName;
    unsigned lastStack = 0;
    unsigned lastFlags = 0;
};

Threads& threads() {
    // Allocated once and never deleted, so a thread still running while the process exits finds
    // the lock and strings intact.
    static Threads* t = new Threads;
    return *t;
}

} // namespace

void qvs::resetThreads() {
    Threads& t = threads();
    std::lock_guard<std::mutex> hold(t.lock);
    t.failNext = 0;
    t.lastName.clear();
    t.lastStack = 0;
    t.lastFlags = 0;
}

extern "C" {

QVS_API uintptr_t HOST_QVS_CC qvsBeginThread(void* security, unsigned stackSize, QvsThreadRoutine routine,
                                             void* parameter, unsigned flags, unsigned* threadId,
                                             const char* name) {
    (void)security;
    Threads& t = threads();
    {
        // The request is stored before the failure count and the routine are looked at, so a
        // refused start also shows up as the last request.
        std::lock_guard<std::mutex> hold(t.lock);
        t.lastName = name ? name : "";
        t.lastStack = stackSize;
        t.lastFlags = flags;
        if (t.failNext > 0) {
            --t.failNext;
            return 0;
        }
    }
    if (!routine) return 0;
    unsigned id = 0;
    // Only the PL_CREATE_SUSPENDED bit is handed on; lastFlags keeps the flags as the caller gave
    // them.
    PlHandle handle = plCreateThread(stackSize, routine, parameter, flags & PL_CREATE_SUSPENDED, &id);
    if (!handle) return 0;
    if (threadId) *threadId = id;
    return reinterpret_cast<uintptr_t>(handle);
}

QVS_API void qvsRefFailNextThreads(int count) {
    Threads& t = threads();
    std::lock_guard<std::mutex> hold(t.lock);
    // Replaces the old count instead of adding to it: after 2, the next two starts return 0 and
    // the third goes on. A negative count disarms.
    t.failNext = count > 0 ? count : 0;
}

// Valid until the next qvsBeginThread or reset.
QVS_API const char* qvsRefLastThreadName(void) {
    Threads& t = threads();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.lastName.c_str();
}

QVS_API unsigned qvsRefLastThreadStackSize(void) {
    Threads& t = threads();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.lastStack;
}

QVS_API unsigned qvsRefLastThreadFlags(void) {
    Threads& t = threads();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.lastFlags;
}

} // extern "C"
