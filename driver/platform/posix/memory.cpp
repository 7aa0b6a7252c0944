// Zero-filled allocation with a count of live blocks and injected failures.
#include "platform/posix/emu.h"
#include "platform/posix/machine.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long> live{0};
std::atomic<long> allowance{-1}; // further allocations that succeed; -1 unlimited

bool mayAllocate() {
    // When the exchange fails, left takes the current value and the loop tests it again. With
    // allowance at 1, two threads may both read 1, but one exchange stores 0 and succeeds, and the
    // other thread then sees 0 and is refused.
    long left = allowance.load();
    while (left >= 0) {
        if (left == 0) return false;
        if (allowance.compare_exchange_weak(left, left - 1)) return true;
    }
    return true;
}

} // namespace

namespace emu {
void resetMemory() {
    allowance = -1;
}
} // namespace emu

extern "C" {

void* plAlloc(size_t size) {
    // calloc may return null for a zero size, which would pass for a failed allocation, so a
    // request for 0 bytes gets 1.
    void* block = mayAllocate() ? calloc(1, size ? size : 1) : nullptr;
    if (!block) {
        plSetLastError(PL_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    ++live;
    return block;
}

void plFree(void* block, size_t size) {
    if (!block) return;
    // Writes through volatile are kept even though the block is freed right after.
    volatile uint8_t* bytes = static_cast<volatile uint8_t*>(block);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = 0;
    free(block);
    --live;
}

void emuFailAllocAfter(long count) {
    allowance = count < 0 ? -1 : count;
}
long emuLiveAllocations(void) {
    return live;
}

} // extern "C"
