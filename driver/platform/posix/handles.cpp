// The handle table. Values are multiples of 4 from 0x100 up, like Windows handles: never 0 or -1.
#include "platform/posix/machine.h"

#include <unordered_map>

namespace emu {
namespace {

// Never destroyed: threads still running at exit may use handles while static objects go away.
std::mutex& tableMutex = *new std::mutex;
std::unordered_map<uintptr_t, std::shared_ptr<Object>>& table =
    *new std::unordered_map<uintptr_t, std::shared_ptr<Object>>;
uintptr_t nextValue = 0x100;

thread_local uint32_t lastError = 0;

} // namespace

PlHandle addHandle(std::shared_ptr<Object> object) {
    std::lock_guard lock(tableMutex);
    uintptr_t value = nextValue;
    nextValue += 4;
    if (nextValue >= (uintptr_t)-0x100) nextValue = 0x100; // wrap long before the invalid value
    while (table.count(value))
        value += 4;
    table.emplace(value, std::move(object));
    return (PlHandle)value;
}

std::shared_ptr<Object> findHandle(PlHandle handle) {
    std::lock_guard lock(tableMutex);
    auto it = table.find((uintptr_t)handle);
    if (it == table.end()) {
        plSetLastError(PL_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

} // namespace emu

using namespace emu;

extern "C" {

int plCloseHandle(PlHandle handle) {
    std::shared_ptr<Object> object;
    {
        std::lock_guard lock(tableMutex);
        auto it = table.find((uintptr_t)handle);
        if (it == table.end()) {
            plSetLastError(PL_ERROR_INVALID_HANDLE);
            return 0;
        }
        object = std::move(it->second);
        table.erase(it);
    }
    if (object->kind == Kind::ComPort) comPortClosed(static_cast<ComPort&>(*object).number);
    return 1;
}

uint32_t plGetLastError(void) {
    return lastError;
}
void plSetLastError(uint32_t code) {
    lastError = code;
}

} // extern "C"
