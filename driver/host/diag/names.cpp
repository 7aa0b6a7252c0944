// The printed form of a D:A:P address.
#include "host/diag/diag.h"

#include <stdio.h>
#include <string.h>

char* ktAddrText(const void* dap, char* buffer) {
    // A DevAddr and a PortTarget both begin with D (u32), A and P (i32).
    uint32_t d;
    int32_t a, p;
    const uint8_t* bytes = static_cast<const uint8_t*>(dap);
    memcpy(&d, bytes, 4);
    memcpy(&a, bytes + 4, 4);
    memcpy(&p, bytes + 8, 4);
    if (ktEnglish())
        snprintf(buffer, KT_ADDR_TEXT_SIZE, "(D%08X:A%d:P%d)", (unsigned)d, (int)a, (int)p);
    else
        snprintf(buffer, KT_ADDR_TEXT_SIZE, "(Д%08X:А%d:П%d)", (unsigned)d, (int)a, (int)p);
    return buffer;
}
