// The driver's own language: the host's language flag, which the station file sets (<station language>),
// apart from the bench host's. Said at start in the bench host's language.
#include "driver_lang.h"

#include "lang.h"
#include "output.h"

#include "host/qvs.h"
#include "testhost/host_library.h"

namespace tmhost {

void setDriverLanguage(bool russian, bool say) {
#if defined(_WIN32)
    // A data export of QVSHARE.dll, loaded at run time (qvshare_load_win32.cpp).
    int* flag = static_cast<int*>(th::hostLibraryCall("qvsIF_LANG"));
#else
    int* flag = &qvsIF_LANG;
#endif
    if (flag) *flag = russian ? 0 : 1;
    Output& out = Output::get();
    // A text line only: the JSON events stay those programs know.
    if (say && !out.json())
        out.event("host",
                  russian ? tr("driver language: Russian (host's language flag)")
                          : tr("driver language: English (host's language flag)"),
                  {{"command", "language"}});
}

} // namespace tmhost
