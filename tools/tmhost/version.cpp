// The bench host's version is the build's; the driver's is read from its file, as a host's module list
// shows it, since the driver may come from another build.
#include "version.h"

#include "lang.h"
#include "rqb_version.h"
#include "testhost/driver_version.h"

#include <cstdio>

namespace tmhost {

int printVersion(const std::string& driverPath) {
    std::printf("tmhost %s\n", RQB_VERSION_TEXT);
    std::string error;
    std::string driver = th::driverVersion(driverPath, &error);
    if (driver.empty()) {
        std::printf("%s\n",
                    trf("driver %s: version unknown (%s)", driverPath.c_str(), error.c_str()).c_str());
        return 1;
    }
    std::printf("%s\n", trf("driver %s: rqbdrv %s", driverPath.c_str(), driver.c_str()).c_str());
    return 0;
}

} // namespace tmhost
