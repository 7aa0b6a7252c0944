# Build options every target of the project takes through rqb_options.
add_library(rqb_options INTERFACE)
target_compile_options(rqb_options INTERFACE -Wall -Wextra -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Russian texts stay readable in the source; the host reads the Windows Cyrillic code page.
    target_compile_options(rqb_options INTERFACE -fexec-charset=CP1251)
endif()
if(WIN32)
    # C99 formatting (same digits as on Linux) and a DLL that needs no MinGW runtime beside it.
    target_compile_definitions(rqb_options INTERFACE __USE_MINGW_ANSI_STDIO=1 _WIN32_WINNT=0x0601
                                                     WIN32_LEAN_AND_MEAN NOMINMAX)
    target_link_options(rqb_options INTERFACE -static -static-libgcc -static-libstdc++)
    # Code generation for the oldest processor a host server can be assumed to have, a Pentium 4: every
    # Windows still serviced needs SSE2 (and the server editions a 64-bit processor). Floating point in
    # SSE registers instead of x87 computes as the x86_64 build does; the vectorizer is off, since it
    # made the short item loops slower (benchmarks/wine). The host calls in with a stack aligned to 4
    # bytes only: a function that needs more aligns its own.
    target_compile_options(rqb_options INTERFACE -march=pentium4 -mtune=generic -mfpmath=sse -fno-tree-vectorize
                                                 -mincoming-stack-boundary=2)
endif()
if(RQB_SANITIZERS)
    target_compile_options(rqb_options INTERFACE -fsanitize=${RQB_SANITIZERS} -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=all)
    target_link_options(rqb_options INTERFACE -fsanitize=${RQB_SANITIZERS})
endif()
# cpp-httplib's single header for tmhost.exe's web console (scripts/httplib-src.sh). Named here, before
# any folder is configured, so that the release test and the bench host agree on it from the first run.
if(WIN32)
    set(RQB_HTTPLIB_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/cpp-httplib CACHE PATH
        "httplib.h of Debian's source package (scripts/httplib-src.sh)")
endif()
