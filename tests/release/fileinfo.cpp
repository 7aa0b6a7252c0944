// rqb_fileinfo FILE...: the version resource of each Windows file, one NAME=VALUE a line, as a host's
// module list or Explorer's Details tab shows it. The release check reads the files of the archive with it.
#include "testhost/driver_version.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: rqb_fileinfo FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        unsigned n[4], flags;
        if (!th::versionResourceNumbers(argv[i], n, &flags)) {
            std::printf("%s: no version resource\n", argv[i]);
            status = 1;
            continue;
        }
        std::printf("File=%s\nNumbers=%u.%u.%u.%u\nFlags=%#x\n", argv[i], n[0], n[1], n[2], n[3], flags);
        for (const char* name : {"FileVersion", "ProductVersion", "ProductName", "FileDescription",
                                 "LegalCopyright", "OriginalFilename", "InternalName", "CompanyName"})
            std::printf("%s=%s\n", name, th::versionResourceString(argv[i], name).c_str());
    }
    return status;
}
