// The host library the driver imports by name (QVSHARE.dll on Windows): loaded by the bench host at run
// time, so that a missing one is said in its own words rather than the system loader's.
#pragma once

#include <string>
#include <vector>

namespace th {

// What is wrong with the host library, in parts, for a program that says it in a language of its own.
struct HostLibraryFault {
    enum Kind { kNone, kNotFound, kCannotLoad } kind = kNone;
    unsigned long error = 0; // the system's error code (kCannotLoad)
    // The folders looked in (kNotFound), in the system's order: the program's folder, the system
    // folders and the Windows folder (`system`), the current folder, then each folder of PATH.
    std::string programFolder;
    std::vector<std::string> system;
    std::string currentFolder;
    std::vector<std::string> path;
};
const HostLibraryFault& hostLibraryFault();

// Loads the host library (it stays loaded, and the driver's import finds it). Empty when it is there;
// otherwise what is wrong, naming the file and, when it is not found, every folder it was looked for in.
// Always empty on Linux, where the host library is linked as usual.
std::string hostLibraryProblem();

// The loaded host library's export `name`; null when it is missing (hostLibraryProblem says why).
void* hostLibraryCall(const char* name);

} // namespace th
