// Language of the texts: the host's flag is read at each use, so a change takes effect at once.
#include "host/diag/diag.h"
#include "host/qvs.h"

bool ktEnglish() {
    return qvsIF_LANG != 0;
}
