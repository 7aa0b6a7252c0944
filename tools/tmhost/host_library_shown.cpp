// testhost words the fault in English for the tests; the bench host says it in its own language from
// the same parts.
#include "host_library_shown.h"

#include "testhost/host_library.h"
#include "lang.h"

namespace tmhost {

namespace {

std::string joined(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? between : "") + parts[i];
    return out;
}

} // namespace

std::string hostLibraryShown() {
    const th::HostLibraryFault& f = th::hostLibraryFault();
    if (f.kind == th::HostLibraryFault::kCannotLoad)
        return trf("cannot load QVSHARE.dll (error %lu)", f.error);
    if (f.kind != th::HostLibraryFault::kNotFound) return "";
    std::string looked = trf("%s (the program's folder), ", f.programFolder.c_str());
    for (const std::string& s : f.system)
        looked += s + ", ";
    looked += trf("%s (the current folder)", f.currentFolder.c_str());
    if (!f.path.empty()) looked += trf(", and PATH: %s", joined(f.path, "; ").c_str());
    return trf("QVSHARE.dll, the host library the bench host and the driver need, is not found; looked in "
               "%s. It is in the release archive's bench-only\\ folder, beside tmhost.exe",
               looked.c_str());
}

std::string hostLibraryLacks(const char* name) {
    return trf("QVSHARE.dll has no %s", name);
}

} // namespace tmhost
