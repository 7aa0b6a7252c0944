// Events and waits. Waits take real time; only the tick counter is emulated.
#include "platform/posix/emu.h"
#include "platform/posix/machine.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<int> failEvents{0};
std::atomic<int> failThreadWaits{0};

// A failed exchange reloads the counter, so two threads can't take the same unit and it never
// drops below zero.
bool takeOne(std::atomic<int>& counter) {
    int left = counter.load();
    while (left > 0)
        if (counter.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

} // namespace

namespace emu {
void resetWaits() {
    failEvents = 0;
    failThreadWaits = 0;
}
} // namespace emu

using namespace emu;

extern "C" {

PlHandle plCreateEvent(int manualReset, int initialState) {
    if (takeOne(failEvents)) {
        plSetLastError(PL_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto event = std::make_shared<Object>(Kind::Event);
    event->manualReset = manualReset != 0;
    event->signalled = initialState != 0;
    return addHandle(std::move(event));
}

int plSetEvent(PlHandle handle) {
    auto event = findAs<Object>(handle, Kind::Event);
    if (!event) return 0;
    {
        // Set under the mutex so that a waiter between its check and its sleep can't miss the
        // change.
        std::lock_guard lock(event->mutex);
        event->signalled = true;
    }
    // Wakes every waiter; with an auto-reset event the first to get the mutex clears the signal
    // and the others go back to waiting.
    event->changed.notify_all();
    return 1;
}

uint32_t plWait(PlHandle handle, uint32_t timeoutMs) {
    auto object = findHandle(handle);
    if (!object || (object->kind != Kind::Event && object->kind != Kind::Thread)) {
        plSetLastError(PL_ERROR_INVALID_HANDLE);
        return PL_WAIT_FAILED;
    }
    if (object->kind == Kind::Thread && takeOne(failThreadWaits)) return PL_WAIT_TIMEOUT;
    std::unique_lock lock(object->mutex);
    auto ready = [&] { return object->signalled || !object->endWaits.empty(); };
    if (timeoutMs == PL_INFINITE)
        object->changed.wait(lock, ready);
    else if (!object->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return PL_WAIT_TIMEOUT;
    if (!object->signalled) {
        const uint32_t result = object->endWaits.front();
        object->endWaits.pop_front();
        if (result == PL_WAIT_FAILED) plSetLastError(PL_ERROR_INVALID_HANDLE);
        return result;
    }
    if (!object->manualReset) object->signalled = false;
    return PL_WAIT_OBJECT_0;
}

// Replaces what was left of an earlier count; zero or a negative count turns the failures off.
void emuFailNextEvents(int count) {
    failEvents = count > 0 ? count : 0;
}
void emuFailNextThreadWaits(int count) {
    failThreadWaits = count > 0 ? count : 0;
}

int emuEndWait(PlHandle handle, uint32_t result) {
    auto object = findAs<Object>(handle, Kind::Event);
    if (!object) return 0;
    {
        std::lock_guard lock(object->mutex);
        object->endWaits.push_back(result);
    }
    object->changed.notify_all();
    return 1;
}

} // extern "C"
