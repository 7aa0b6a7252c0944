// Records come zero-filled from the process heap and are wiped before they go back.
#include "platform/platform.h"

#include <windows.h>

extern "C" {

void* plAlloc(size_t size) {
    void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size ? size : 1);
    if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

void plFree(void* block, size_t size) {
    if (!block) return;
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = 0;
    HeapFree(GetProcessHeap(), 0, block);
}

// Large pages need a privilege a driver does not have: packed blocks are plain ones here.
void* plAllocPacked(size_t size) {
    return plAlloc(size);
}

void plFreePacked(void* block, size_t size) {
    plFree(block, size);
}

} // extern "C"
