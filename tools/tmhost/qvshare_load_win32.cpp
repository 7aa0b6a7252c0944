// QVSHARE.dll at run time: tmhost.exe has no static import of it (the build checks), so the process
// reaches main and says when it is missing. Each call the bench host makes into it goes through the
// import slot the compiler calls through (__imp__NAME), which first points at a stub here: the stub looks
// the export up, puts it in the slot and calls it; later calls go straight to QVSHARE.dll. A call that is
// not listed here brings the static import back, and the build names it.
#include "host_library_shown.h"
#include "testhost/host_library.h"

#include "qvshare/qvshare_ref.h"

#include <cstdio>
#include <cstdlib>

namespace {

template <typename T> struct Lazy;
template <typename R, typename... A> struct Lazy<R HOST_QVS_CC(A...)> {
    using Fn = R(HOST_QVS_CC*)(A...);
    template <const char* Name, Fn* Slot> static R HOST_QVS_CC first(A... args) {
        Fn fn = reinterpret_cast<Fn>(th::hostLibraryCall(Name));
        if (!fn) {
            // main has said why before any call; a missing export is another QVSHARE.dll than this build's.
            std::string problem = tmhost::hostLibraryShown();
            if (problem.empty()) problem = tmhost::hostLibraryLacks(Name);
            std::fprintf(stderr, "tmhost: %s\n", problem.c_str());
            std::fflush(stderr); // buffered on a console (console_win32.cpp)
            std::_Exit(1);
        }
        *Slot = fn; // an aligned pointer: another thread reads the old stub or the export, both good
        return fn(args...);
    }
};

} // namespace

#define RQB_QVSHARE_CALL(name)                                                                               \
    namespace {                                                                                              \
    constexpr char kName_##name[] = #name;                                                                   \
    }                                                                                                        \
    extern "C" Lazy<decltype(name)>::Fn rqbSlot_##name __asm__("__imp__" #name);                             \
    Lazy<decltype(name)>::Fn rqbSlot_##name = &Lazy<decltype(name)>::first<kName_##name, &rqbSlot_##name>;

RQB_QVSHARE_CALL(parse_uxtime)
RQB_QVSHARE_CALL(sprint_uxtime)
RQB_QVSHARE_CALL(qvsCrc32)
RQB_QVSHARE_CALL(qvsRefReset)
RQB_QVSHARE_CALL(qvsRefSetSink)
RQB_QVSHARE_CALL(qvsRefSinkClear)
RQB_QVSHARE_CALL(qvsRefSinkCopy)
RQB_QVSHARE_CALL(qvtRefAddChild)
RQB_QVSHARE_CALL(qvtRefFreeTree)
RQB_QVSHARE_CALL(qvtRefNewNode)
RQB_QVSHARE_CALL(qvtRefSetProp)
RQB_QVSHARE_CALL(tscRefFollowRealTime)
