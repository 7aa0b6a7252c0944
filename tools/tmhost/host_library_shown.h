// What is wrong with the host library (QVSHARE.dll), in the bench host's language.
#pragma once

#include <string>

namespace tmhost {

// Empty when the host library is there (always on Linux).
std::string hostLibraryShown();
// The host library lacks the export `name`: another QVSHARE.dll than this build's.
std::string hostLibraryLacks(const char* name);

} // namespace tmhost
