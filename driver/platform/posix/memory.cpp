// Zero-filled allocation with a count of live blocks and injected failures; packed blocks from chunks on
// large pages.
#include "platform/posix/emu.h"
#include "platform/posix/machine.h"

#include <atomic>
#include <cstdlib>
#include <pthread.h>
#include <stdint.h>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define RQB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RQB_ASAN 1
#endif
#endif
#ifdef RQB_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#else
#define POISON(at, bytes) ((void)(at), (void)(bytes))
#define UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#endif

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

// Every allocation's count of live blocks, and its error when it failed.
void* counted(void* block) {
    if (!block) {
        plSetLastError(PL_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    ++live;
    return block;
}

void wipe(void* block, size_t size) {
    volatile uint8_t* bytes = static_cast<volatile uint8_t*>(block);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

// Packed blocks: chunks of one large page (2 MB on x86-64), aligned to their size so that a block finds
// its chunk by its address, each holding blocks of one size; a chunk goes back to the system with its
// last block.
constexpr size_t kChunkBytes = size_t(2) << 20;
constexpr size_t kChunkHead = 64;         // the chunk's record; the blocks follow, on 64-byte lines
constexpr size_t kPackedMost = 64 * 1024; // larger blocks are plain ones

struct Chunk {
    Chunk* next;
    size_t stride;   // every block's size, rounded up to 64
    void* released;  // blocks given back, wiped; each holds the next in its first word
    size_t carved;   // blocks handed out from the untouched end so far
    size_t capacity; // blocks the chunk holds
    size_t used;     // blocks handed out and not given back
};
static_assert(sizeof(Chunk) <= kChunkHead, "a chunk's record before its first block");

pthread_mutex_t packedLock = PTHREAD_MUTEX_INITIALIZER;
Chunk* chunks = nullptr; // packedLock

size_t strideOf(size_t size) {
    return ((size ? size : 1) + 63) & ~size_t(63);
}

// Caller holds packedLock.
Chunk* newChunk(size_t stride) {
    // Twice the size, trimmed to one aligned chunk.
    void* map = mmap(nullptr, 2 * kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(map);
    const uintptr_t at = (start + kChunkBytes - 1) & ~uintptr_t(kChunkBytes - 1);
    if (at > start) munmap(map, at - start);
    if (const size_t tail = start + 2 * kChunkBytes - (at + kChunkBytes))
        munmap(reinterpret_cast<void*>(at + kChunkBytes), tail);
#ifdef MADV_HUGEPAGE
    // Advice only: where the system refuses it, the chunk serves on small pages.
    madvise(reinterpret_cast<void*>(at), kChunkBytes, MADV_HUGEPAGE);
#endif
    Chunk* chunk = reinterpret_cast<Chunk*>(at);
    chunk->stride = stride;
    chunk->capacity = (kChunkBytes - kChunkHead) / stride;
    chunk->next = chunks;
    chunks = chunk;
    POISON(reinterpret_cast<char*>(at) + kChunkHead, kChunkBytes - kChunkHead);
    return chunk;
}

// Caller holds packedLock. A zero-filled block, or null when no chunk could be had.
void* takeBlock(size_t stride) {
    Chunk* chunk = chunks;
    while (chunk && (chunk->stride != stride || (!chunk->released && chunk->carved == chunk->capacity)))
        chunk = chunk->next;
    if (!chunk && !(chunk = newChunk(stride))) return nullptr;
    void* block;
    if (chunk->released) {
        block = chunk->released;
        UNPOISON(block, stride);
        chunk->released = *static_cast<void**>(block);
        *static_cast<void**>(block) = nullptr;
    } else {
        block = reinterpret_cast<char*>(chunk) + kChunkHead + chunk->carved++ * stride;
        UNPOISON(block, stride);
    }
    ++chunk->used;
    return block;
}

// Caller holds packedLock; the block is wiped.
void giveBlock(void* block) {
    Chunk* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(kChunkBytes - 1));
    if (--chunk->used == 0) {
        Chunk** link = &chunks;
        while (*link != chunk)
            link = &(*link)->next;
        *link = chunk->next;
        UNPOISON(chunk, kChunkBytes);
        munmap(chunk, kChunkBytes);
        return;
    }
    *static_cast<void**>(block) = chunk->released;
    chunk->released = block;
    POISON(block, chunk->stride);
}

} // namespace

namespace emu {
void resetMemory() {
    allowance = -1;
}
} // namespace emu

extern "C" {

void* plAlloc(size_t size) {
    return counted(mayAllocate() ? calloc(1, size ? size : 1) : nullptr);
}

void plFree(void* block, size_t size) {
    if (!block) return;
    wipe(block, size);
    free(block);
    --live;
}

void* plAllocPacked(size_t size) {
    const size_t stride = strideOf(size);
    if (stride > kPackedMost) return plAlloc(size);
    void* block = nullptr;
    if (mayAllocate()) {
        pthread_mutex_lock(&packedLock);
        block = takeBlock(stride);
        pthread_mutex_unlock(&packedLock);
    }
    return counted(block);
}

void plFreePacked(void* block, size_t size) {
    if (!block) return;
    if (strideOf(size) > kPackedMost) {
        plFree(block, size);
        return;
    }
    wipe(block, size);
    pthread_mutex_lock(&packedLock);
    giveBlock(block);
    pthread_mutex_unlock(&packedLock);
    --live;
}

void emuFailAllocAfter(long count) {
    allowance = count < 0 ? -1 : count;
}
long emuLiveAllocations(void) {
    return live;
}

} // extern "C"
