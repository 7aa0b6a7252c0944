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
endif()
if(RQB_SANITIZERS)
    target_compile_options(rqb_options INTERFACE -fsanitize=${RQB_SANITIZERS} -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=all)
    target_link_options(rqb_options INTERFACE -fsanitize=${RQB_SANITIZERS})
endif()
