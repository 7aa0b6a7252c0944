// Reading a driver library's version from its file.
#include "testhost/driver_version.h"

#include "testhost/files.h"
#include "testhost/system_error.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#include <vector>
#endif

namespace th {

namespace {

// Little-endian field of WIDTH bytes at OFFSET; false when it lies outside the image.
bool field(const std::string& image, uint64_t offset, unsigned width, uint64_t* out) {
    // Subtracting after the first test cannot wrap, however large the offset. In a 64-byte image,
    // offset 62 with width 4 leaves 2 bytes and fails.
    if (offset > image.size() || image.size() - offset < width) return false;
    uint64_t v = 0;
    // The first byte is the lowest: 34 12 gives 0x1234. The cast to uint8_t stops a byte above
    // 0x7F from being sign-extended over the others.
    for (unsigned i = 0; i < width; ++i)
        v |= uint64_t(uint8_t(image[size_t(offset + i)])) << (8 * i);
    *out = v;
    return true;
}

// Where the fields of the file header and of a section header lie in each class.
struct ElfLayout {
    unsigned word;                                 // 4 or 8
    uint64_t shoff, shentsize, shnum, shstrndx;    // in the file header
    uint64_t entry, nameAt, typeAt, offAt, sizeAt; // in a section header
};
// The flags and address before a section's offset take 4 bytes each in the 32-bit class and 8 in
// the 64-bit one, which moves the offset from 16 to 24.
constexpr ElfLayout kElf32{4, 0x20, 0x2E, 0x30, 0x32, 40, 0, 4, 16, 20};
constexpr ElfLayout kElf64{8, 0x28, 0x3A, 0x3C, 0x3E, 64, 0, 4, 24, 32};
constexpr uint64_t kNoBits = 8; // SHT_NOBITS: a section with no contents in the file

struct Section {
    uint64_t name = 0, type = 0, offset = 0, size = 0;
};

// Succeeds only when the header and the contents it names both lie inside the image, so callers
// can use offset and size without further checks.
bool section(const std::string& image, const ElfLayout& l, uint64_t table, uint64_t index, Section* s) {
    uint64_t at = table + index * l.entry;
    return field(image, at + l.nameAt, 4, &s->name) && field(image, at + l.typeAt, 4, &s->type) &&
           field(image, at + l.offAt, l.word, &s->offset) && field(image, at + l.sizeAt, l.word, &s->size) &&
           s->offset <= image.size() && s->size <= image.size() - s->offset;
}

} // namespace

std::string elfSectionText(const std::string& image, const std::string& name) {
    static const char kMagic[4] = {0x7f, 'E', 'L', 'F'};
    if (image.size() < 0x40 || std::memcmp(image.data(), kMagic, 4) != 0) return "";
    if (image[5] != 1) return ""; // little-endian only
    const ElfLayout* l = image[4] == 1 ? &kElf32 : image[4] == 2 ? &kElf64 : nullptr;
    if (!l) return "";
    uint64_t table, entsize, count, strndx;
    if (!field(image, l->shoff, l->word, &table) || !field(image, l->shentsize, 2, &entsize) ||
        !field(image, l->shnum, 2, &count) || !field(image, l->shstrndx, 2, &strndx))
        return "";
    if (entsize != l->entry || strndx >= count || table > image.size() ||
        count > (image.size() - table) / l->entry)
        return "";
    Section names;
    if (!section(image, *l, table, strndx, &names) || names.type == kNoBits) return "";
    for (uint64_t i = 0; i < count; ++i) {
        Section s;
        if (!section(image, *l, table, i, &s) || s.name >= names.size) continue;
        const char* n = image.data() + names.offset + s.name;
        size_t room = size_t(names.size - s.name);
        if (strnlen(n, room) != name.size() || name.size() >= room ||
            std::memcmp(n, name.data(), name.size()))
            continue;
        if (s.type == kNoBits) return "";
        const char* text = image.data() + s.offset;
        return std::string(text, strnlen(text, size_t(s.size)));
    }
    return "";
}

#if defined(_WIN32)
namespace {
std::vector<char> versionBlock(const std::string& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(toWide(path).c_str(), &ignored);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoW(toWide(path).c_str(), 0, size, block.data())) block.clear();
    return block;
}
} // namespace

std::string versionResourceString(const std::string& path, const std::string& name) {
    std::vector<char> block = versionBlock(path);
    if (block.empty()) return "";
    struct Translation {
        WORD language, codePage;
    };
    Translation* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                        &length) ||
        length < sizeof(Translation))
        return "";
    char query[96];
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%.60s", translation->language,
                  translation->codePage, name.c_str());
    wchar_t* value = nullptr;
    if (!VerQueryValueW(block.data(), toWide(query).c_str(), reinterpret_cast<void**>(&value), &length) ||
        !value || !length)
        return "";
    return toUtf8(value, wcsnlen(value, length));
}

bool versionResourceNumbers(const std::string& path, unsigned numbers[4], unsigned* flags) {
    std::vector<char> block = versionBlock(path);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (block.empty() || !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    numbers[0] = HIWORD(fixed->dwFileVersionMS);
    numbers[1] = LOWORD(fixed->dwFileVersionMS);
    numbers[2] = HIWORD(fixed->dwFileVersionLS);
    numbers[3] = LOWORD(fixed->dwFileVersionLS);
    *flags = fixed->dwFileFlags & fixed->dwFileFlagsMask;
    return true;
}
#endif

std::string driverVersion(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::string();
    };
#if defined(_WIN32)
    // A file that is not there is named so, not as one without a version.
    if (GetFileAttributesW(toWide(path).c_str()) == INVALID_FILE_ATTRIBUTES)
        return fail("cannot open " + path + ": " + systemErrorText(GetLastError()));
    std::string version = versionResourceString(path, "FileVersion");
    if (version.empty()) {
        const DWORD why = GetLastError();
        return fail(path + " has no version resource" + (why ? ": " + systemErrorText(why) : ""));
    }
    return version;
#else
    // A library of a few MB; anything far larger is not one.
    constexpr long kMaxImage = 256L << 20;
    std::FILE* f = openFile(path, "rb");
    if (!f) return fail("cannot open " + path + ": " + systemErrorText(unsigned(errno)));
    std::string image;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size > 0 && size <= kMaxImage && std::fseek(f, 0, SEEK_SET) == 0) {
            image.resize(size_t(size));
            image.resize(std::fread(image.data(), 1, image.size(), f));
        }
    }
    std::fclose(f);
    const std::string marker = "rqbdrv ";
    std::string info = elfSectionText(image, ".rqbinfo");
    if (info.compare(0, marker.size(), marker) != 0 || info.size() == marker.size())
        return fail(path + " carries no build information");
    return info.substr(marker.size());
#endif
}

} // namespace th
