// The host-visible records compiled as C: a C host includes this header as it stands, and the layout
// checks hold for it too.
#include "host/abi.h"

// A translation unit must declare something.
typedef PortTarget RqbAbiCheckedInC;
