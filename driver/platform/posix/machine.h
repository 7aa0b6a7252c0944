// Internals of the emulated Windows machine: the handle table and the pieces emuReset puts back.
#pragma once

#include "platform/platform.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace emu {

enum class Kind { Event, Thread, ComPort, MemoryFile };

// Every handle names one object; events and threads are waitable.
struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    bool manualReset = true;
    std::deque<uint32_t> endWaits; // results of the next waits, oldest first (emuEndWait)
};

struct Thread : Object {
    Thread() : Object(Kind::Thread) {}
    PlThreadRoutine routine = nullptr;
    void* parameter = nullptr;
    uint32_t suspendCount = 0;
    bool started = false;     // the routine has begun
    bool routineDone = false; // the routine has returned
    bool terminated = false;
    uint32_t exitCode = 0;
    void* heldModule = nullptr; // let go of once the routine has returned
};

struct ComPort : Object {
    explicit ComPort(uint32_t n) : Object(Kind::ComPort), number(n) {}
    const uint32_t number;
};

struct MemoryFile : Object {
    MemoryFile() : Object(Kind::MemoryFile) {}
    std::vector<uint8_t> data;
};

PlHandle addHandle(std::shared_ptr<Object> object);
// Null when the handle is unknown (or of another kind): the last error is then set.
std::shared_ptr<Object> findHandle(PlHandle handle);
template <class T> std::shared_ptr<T> findAs(PlHandle handle, Kind kind) {
    auto object = findHandle(handle);
    if (!object || object->kind != kind) {
        plSetLastError(PL_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}

void comPortClosed(uint32_t number);

// Parts of emuReset.
void resetMemory();
void resetWaits();
void resetTime();
void resetToken();
void resetComPorts();

} // namespace emu
