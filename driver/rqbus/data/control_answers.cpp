// Control answers. Placeholder: ignored.
#include "rqbus/rqb.h"

void rqbRecvControl(RqbDevice*, const uint8_t*, uint32_t, uint8_t) {}
