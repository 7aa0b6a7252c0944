// The version a build stamps into the driver is what a host reads from the file: the version resource of
// the DLL, the build information section of the shared library. The section reader takes any file.
#include "rqb_version.h"
#include "testhost/driver_version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

#if defined(_WIN32)
// The DLLs lie beside the test program.
std::string besideMe(const char* name) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    return dir.substr(0, dir.find_last_of("\\/") + 1) + name;
}

TEST(VersionResource, NamesTheBuildInBothDlls) {
    struct Case {
        const char* file;
        const char* original;
    } cases[] = {{"rqbdrv.dll", "rqbdrv.dll"}, {"QVSHARE.dll", "QVSHARE.dll"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = besideMe(c.file);
        EXPECT_EQ(th::versionResourceString(path, "FileVersion"), RQB_VERSION_TEXT);
        EXPECT_EQ(th::versionResourceString(path, "ProductVersion"), RQB_VERSION_TEXT);
        EXPECT_EQ(th::versionResourceString(path, "ProductName"), "rqbdrv");
        EXPECT_EQ(th::versionResourceString(path, "OriginalFilename"), c.original);
        EXPECT_NE(th::versionResourceString(path, "FileDescription"), "");
        EXPECT_NE(th::versionResourceString(path, "LegalCopyright").find("Apache License, Version 2.0"),
                  std::string::npos);
        unsigned numbers[4] = {}, flags = ~0u;
        ASSERT_TRUE(th::versionResourceNumbers(path, numbers, &flags));
        EXPECT_EQ(numbers[0], unsigned(RQB_VERSION_MAJOR));
        EXPECT_EQ(numbers[1], unsigned(RQB_VERSION_MINOR));
        EXPECT_EQ(numbers[2], unsigned(RQB_VERSION_PATCH));
        EXPECT_EQ(numbers[3], 0u);
        EXPECT_EQ(flags, unsigned(RQB_VERSION_FILEFLAGS));
    }
    std::string error;
    EXPECT_EQ(th::driverVersion(besideMe("rqbdrv.dll"), &error), RQB_VERSION_TEXT) << error;
}

TEST(VersionResource, AbsentIsEmpty) {
    std::string error;
    EXPECT_EQ(th::driverVersion(besideMe("no-such.dll"), &error), "");
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error; // not "no version resource"
}
#else
std::string fileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BuildInformation, TheLibraryCarriesTheBuild) {
    std::string error;
    EXPECT_EQ(th::driverVersion(RQB_DRIVER_FILE, &error), RQB_VERSION_TEXT) << error;
    EXPECT_EQ(th::elfSectionText(fileBytes(RQB_DRIVER_FILE), ".rqbinfo"), "rqbdrv " RQB_VERSION_TEXT);
}

TEST(BuildInformation, NoneInOtherFiles) {
    std::string error;
    EXPECT_EQ(th::driverVersion("/nonexistent/librqbdrv.so", &error), "");
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    // A library without the section, and a file that is no ELF image.
    EXPECT_EQ(th::driverVersion(RQB_OTHER_LIBRARY, &error), "");
    EXPECT_NE(error.find("no build information"), std::string::npos);
    EXPECT_EQ(th::driverVersion(RQB_THIS_SOURCE, &error), "");
}

// Little-endian store into a copy of the image.
void put(std::string* image, size_t at, uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i)
        (*image)[at + i] = char(value >> (8 * i));
}

// Every header field the reader follows, pointed outside the file or at nonsense: nothing is found and
// nothing outside the image is read (AddressSanitizer watches).
TEST(BuildInformation, DamagedImagesYieldNothing) {
    const std::string good = fileBytes(RQB_DRIVER_FILE);
    ASSERT_GT(good.size(), 0x40u);
    ASSERT_EQ(good[4], 2); // the reader's 64-bit layout
    const uint64_t shoff = uint64_t(uint8_t(good[0x28])) | uint64_t(uint8_t(good[0x29])) << 8 |
                           uint64_t(uint8_t(good[0x2a])) << 16 | uint64_t(uint8_t(good[0x2b])) << 24;
    const uint64_t shnum = uint8_t(good[0x3c]) | uint8_t(good[0x3d]) << 8;
    const uint64_t strndx = uint8_t(good[0x3e]) | uint8_t(good[0x3f]) << 8;
    const size_t strtab = size_t(shoff + strndx * 64);
    struct Case {
        const char* what;
        size_t at;
        uint64_t value;
        unsigned width;
    } cases[] = {
        {"not ELF", 1, 'X', 1},
        {"unknown class", 4, 3, 1},
        {"big-endian", 5, 2, 1},
        {"table past the end", 0x28, good.size(), 8},
        {"table offset wraps", 0x28, ~uint64_t(0) - 8, 8},
        {"wrong entry size", 0x3a, 40, 2},
        {"more sections than fit", 0x3c, 0xffff, 2},
        {"names section out of range", 0x3e, shnum, 2},
        {"names past the end", strtab + 24, good.size() + 1, 8},
        {"names size past the end", strtab + 32, good.size(), 8},
        {"names size wraps", strtab + 32, ~uint64_t(0), 8},
        {"names without contents", strtab + 4, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        put(&bad, c.at, c.value, c.width);
        EXPECT_EQ(th::elfSectionText(bad, ".rqbinfo"), "");
    }
    // Cut short anywhere in the headers or the section table.
    for (size_t cut : {size_t(0), size_t(4), size_t(0x3f), size_t(shoff), size_t(shoff + 64 * shnum - 1)})
        EXPECT_EQ(th::elfSectionText(good.substr(0, cut), ".rqbinfo"), "") << "cut at " << cut;
    EXPECT_EQ(th::elfSectionText(good, ".rqbinf"), "");
    EXPECT_EQ(th::elfSectionText(good, ".rqbinfo2"), "");
}
#endif

} // namespace
