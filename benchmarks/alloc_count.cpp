// Interposed allocation functions that count per thread, then hand over to glibc's own.
#include "alloc_count.h"

#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}

namespace {
thread_local uint64_t allocations = 0; // initial-exec TLS of the program: no allocation of its own
}

namespace bench {
uint64_t threadAllocations() {
    return allocations;
}
} // namespace bench

extern "C" {
void* malloc(size_t size) {
    ++allocations;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    ++allocations;
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    ++allocations;
    return __libc_realloc(block, size);
}
}

// operator new ends in malloc, so it is counted there.
