// The language switch and the return of every control to its default.
#include "qvshare/parts.h"
#include "qvshare/qvshare_ref.h"

std::atomic<bool> qvs::plainPaths{false};

extern "C" {

QVS_API int qvsIF_LANG = 1;

QVS_API void qvsRefReset(void) {
    qvsIF_LANG = 1;
    qvs::resetSinks();
    qvs::resetCounter();
    qvs::resetExactTime();
    qvs::resetThreads();
    qvsRefSetPlain(0);
    qvs::resetCalendarFaults();
}

QVS_API void qvsRefSetPlain(int plain) {
    qvs::plainPaths.store(plain != 0, std::memory_order_relaxed);
    qvs::updateCalendarSlow();
}

} // extern "C"
