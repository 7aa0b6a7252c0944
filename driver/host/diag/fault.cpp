// Report of a fault caught by a named guard.
#include "host/diag/diag.h"

#include <inttypes.h>
#include <stdio.h>

// Turns a caught fault into one error message under the general port prefix; a null fault prints
// as zeros, and only an access violation adds the read or write detail.
void ktExceptionFilter(const char* guardName, const PlFault* fault) {
    PlFault f{};
    if (fault) f = *fault;
    char detail[100];
    detail[0] = 0;
    if (f.code == PL_FAULT_ACCESS_VIOLATION)
        snprintf(detail, sizeof detail, "%s failure of address %08" PRIXPTR, f.write ? "Write" : "Read",
                 f.address);
    ktErrorf(nullptr, "EXCEPTION FILTER - %s(): Exception %08X at %08" PRIXPTR " %s \n",
             guardName ? guardName : "", (unsigned)f.code, f.pc, detail);
}
