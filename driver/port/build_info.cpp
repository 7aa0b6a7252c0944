// The library's build information for the bench host, which finds it by reading the file: a marked text
// ("rqbdrv VERSION", from the stamped header) in a section of its own, so the exports stay TMInit and
// TMRecv. Only in the shared library (its version changes with every commit; the unit tests need not relink
// for it). The DLL carries a version resource instead.
#include "rqb_version.h"

extern "C" {
// "used": nothing references it; the linker keeps a section that is not collected.
__attribute__((used, section(".rqbinfo"))) const char rqbBuildInfo[] = RQB_BUILD_INFO;
}
