// Paths and file names are UTF-8 throughout the bench host and the test host. On Windows they reach the
// system as UTF-16, through the wide calls, so that any folder and file name works whatever the PC's
// code page; elsewhere they pass as they are.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace th {

// fopen's modes ("rb", "wb", "w", ...); null with errno set when the file cannot be opened.
std::FILE* openFile(const std::string& path, const char* mode);
// A file (not a folder) that is there.
bool isFile(const std::string& path);
// A whole file's bytes; false when it cannot be read.
bool readFile(const std::string& path, std::string* bytes);
// The program's arguments in UTF-8: on Windows as the system has them (UTF-16), argv as it is elsewhere.
std::vector<std::string> programArguments(int argc, char** argv);

#if defined(_WIN32)
std::wstring toWide(const std::string& utf8);
std::string toUtf8(const wchar_t* wide, size_t length);
std::string toUtf8(const std::wstring& wide);
// The running program's own file; "" when the system does not say.
std::string programFile();
#endif

} // namespace th
