// The names of a node's type code: each kind at its code.
#include "port/port.h"

static_assert(XALT_DEVTYPE == 0 && RQB_DEVTYPE == 1, "each kind at its code");
const KtTypeNames ktTypeNames = {{&ktXaltKind, &ktRqbKind}, "RQ-BUS", "RQ-BUS UNK"};
