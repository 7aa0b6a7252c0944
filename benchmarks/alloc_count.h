// Heap allocations made by the calling thread: malloc, calloc, realloc and every operator new go through
// counters of the benchmark executable (glibc lets a program interpose them).
#pragma once

#include <cstdint>

namespace bench {
uint64_t threadAllocations(); // since the thread started
}
