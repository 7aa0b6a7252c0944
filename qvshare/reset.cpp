// The language switch and the return of every control to its default.
#include "qvshare/parts.h"
#include "qvshare/qvshare_ref.h"

#ifndef QVS_PLAIN_PATHS
std::atomic<bool> qvs::plainPaths{false};
#endif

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
#ifndef QVS_PLAIN_PATHS
    qvs::plainPaths.store(plain != 0, std::memory_order_relaxed);
#else
    (void)plain; // nothing to switch to
#endif
    qvs::updateCalendarSlow();
}

QVS_API int qvsRefPlainBuild(void) {
    return qvs::kPlainBuild ? 1 : 0;
}

} // extern "C"
