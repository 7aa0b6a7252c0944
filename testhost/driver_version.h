// What a host's module list shows of a driver library: its version, read from the file without calling
// into it (no export beyond TMInit and TMRecv is needed).
#pragma once

#include <string>

namespace th {

// The version text of the driver library at PATH: on Windows its version resource's FileVersion, elsewhere
// the build information the library carries in its .rqbinfo section. Empty, with *error set, when the
// file cannot be read or carries none.
std::string driverVersion(const std::string& path, std::string* error);

// The text in the section NAME of an ELF image (32 or 64 bit, little-endian), up to its first NUL; empty
// when the image is not one, is cut short, or has no such section with contents.
std::string elfSectionText(const std::string& image, const std::string& name);

#if defined(_WIN32)
// One string of a file's version resource (its first translation), e.g. "ProductVersion"; empty when the
// file has no resource or no such string.
std::string versionResourceString(const std::string& path, const std::string& name);
// The resource's fixed file version (major, minor, patch, build) and file flags; false without one.
bool versionResourceNumbers(const std::string& path, unsigned numbers[4], unsigned* flags);
#endif

} // namespace th
