// The driver under test: handed over by the linked companion or loaded from a library by path.
#include "testhost/testhost.h"

#include "testhost/host_library.h"
#include "testhost/system_error.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace th {

namespace {
// The one driver of the whole program. Being a function's static, it is built on first use, so
// setDriver works even from another file's static initializer.
Driver& current() {
    static Driver d;
    return d;
}
} // namespace

void setDriver(Driver driver) {
    current() = driver;
}

const Driver& driver() {
    return current();
}

bool loadDriver(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        DWORD code = GetLastError();
        if (code == ERROR_MOD_NOT_FOUND) {
            if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
                return fail("cannot load " + path + ": there is no such file");
            // The file is there but a library it imports is not: the host library, when that is the one.
            std::string missing = hostLibraryProblem();
            if (!missing.empty()) return fail("cannot load " + path + ": " + missing);
        }
        return fail("cannot load " + path + ": " + systemErrorText(code));
    }
    auto init = reinterpret_cast<TMInitFn>(reinterpret_cast<void*>(GetProcAddress(module, "TMInit")));
    auto recv = reinterpret_cast<TMRecvFn>(reinterpret_cast<void*>(GetProcAddress(module, "TMRecv")));
#else
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        return fail(why ? why : "cannot load " + path);
    }
    auto init = reinterpret_cast<TMInitFn>(dlsym(module, "TMInit"));
    auto recv = reinterpret_cast<TMRecvFn>(dlsym(module, "TMRecv"));
#endif
    if (!init || !recv) return fail(path + " does not export TMInit and TMRecv");
    setDriver(Driver{init, recv});
    return true;
}

} // namespace th
