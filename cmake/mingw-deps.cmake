# Libraries of the bench host for the MinGW build, from Debian's packages: CLI11 is header-only
# (libcli11-dev), tinyxml2 is compiled from Debian's source package (scripts/tinyxml2-src.sh puts it in
# RQB_TINYXML2_SOURCE). Neither may bring /usr/include into the cross build, where the Linux C library's
# headers would shadow MinGW's: CLI11 is reached through a folder that holds only it.
set(RQB_TINYXML2_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/tinyxml2 CACHE PATH
    "tinyxml2.cpp and tinyxml2.h of Debian's source package (scripts/tinyxml2-src.sh)")
set(RQB_MINGW_DEPS_FOUND OFF)
find_path(RQB_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
# Why tmhost.exe is not built and what fetches what it lacks, for the release archive to refuse with
# (cmake/package.cmake).
if(NOT RQB_CLI11_INCLUDE)
    set_property(GLOBAL PROPERTY RQB_TMHOST_MISSING "CLI11 is not installed;apt-get install libcli11-dev")
    message(STATUS "tmhost.exe: CLI11 not found (Debian package libcli11-dev); not built")
    return()
endif()
if(NOT EXISTS ${RQB_TINYXML2_SOURCE}/tinyxml2.cpp)
    set(fetch "bash scripts/tinyxml2-src.sh")
    if(NOT RQB_TINYXML2_SOURCE STREQUAL "${PROJECT_SOURCE_DIR}/build/deps/tinyxml2")
        string(APPEND fetch " ${RQB_TINYXML2_SOURCE}")
    endif()
    set_property(GLOBAL PROPERTY RQB_TMHOST_MISSING "no tinyxml2 source in ${RQB_TINYXML2_SOURCE};${fetch}")
    message(STATUS "tmhost.exe: no tinyxml2 source in ${RQB_TINYXML2_SOURCE} (run ${fetch}); not built")
    return()
endif()
set(RQB_MINGW_ONLY_CLI11 ${CMAKE_BINARY_DIR}/mingw-include)
file(MAKE_DIRECTORY ${RQB_MINGW_ONLY_CLI11})
if(NOT EXISTS ${RQB_MINGW_ONLY_CLI11}/CLI)
    file(CREATE_LINK ${RQB_CLI11_INCLUDE}/CLI ${RQB_MINGW_ONLY_CLI11}/CLI SYMBOLIC)
endif()
if(NOT TARGET CLI11::CLI11)
    add_library(CLI11::CLI11 INTERFACE IMPORTED)
    set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${RQB_MINGW_ONLY_CLI11})
endif()
if(NOT TARGET tinyxml2::tinyxml2)
    add_library(rqb_tinyxml2 STATIC ${RQB_TINYXML2_SOURCE}/tinyxml2.cpp)
    target_include_directories(rqb_tinyxml2 SYSTEM PUBLIC ${RQB_TINYXML2_SOURCE})
    add_library(tinyxml2::tinyxml2 ALIAS rqb_tinyxml2)
endif()
set(RQB_MINGW_DEPS_FOUND ON)
