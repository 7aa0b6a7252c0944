// The library-wide state behind the host function table; written only by TMInit 1.
#pragma once

#include "host/dft/dft.h"

void ktDftAccept(const void* table);
void ktDftSetPortMessages(bool available);
const void* ktDftAccepted();
