// The names of a node's type code, as the table of kinds has them.
#include "port/port.h"

const KtTypeNames ktTypeNames = {
    {ktKinds[KT_SLOT_XALT].kind, ktKinds[KT_SLOT_RQBUS].kind}, "RQ-BUS", "RQ-BUS UNK"};
