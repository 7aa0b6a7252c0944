# Libraries of the bench host for the MinGW build, from Debian's packages: CLI11 is header-only
# (libcli11-dev); tinyxml2 and libpcap are compiled from Debian's source packages (scripts/tinyxml2-src.sh
# and scripts/libpcap-src.sh put them in RQB_TINYXML2_SOURCE and RQB_LIBPCAP_SOURCE). None may bring
# /usr/include into the cross build, where the Linux C library's headers would shadow MinGW's: CLI11 is
# reached through a folder that holds only it.
set(RQB_TINYXML2_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/tinyxml2 CACHE PATH
    "tinyxml2.cpp and tinyxml2.h of Debian's source package (scripts/tinyxml2-src.sh)")
set(RQB_LIBPCAP_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/libpcap CACHE PATH
    "The tree of Debian's libpcap source package (scripts/libpcap-src.sh)")
set(RQB_MINGW_DEPS_FOUND OFF)
find_path(RQB_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
# Why tmhost.exe is not built and what fetches what it lacks, for the release archive to refuse with
# (cmake/package.cmake).
if(NOT RQB_CLI11_INCLUDE)
    set_property(GLOBAL PROPERTY RQB_TMHOST_MISSING "CLI11 is not installed;apt-get install libcli11-dev")
    message(STATUS "tmhost.exe: CLI11 not found (Debian package libcli11-dev); not built")
    return()
endif()
foreach(dep tinyxml2:tinyxml2.cpp libpcap:sf-pcapng.c)
    string(REPLACE ":" ";" dep ${dep})
    list(GET dep 0 name)
    list(GET dep 1 file)
    string(TOUPPER ${name} upper)
    set(dir ${RQB_${upper}_SOURCE})
    if(NOT EXISTS ${dir}/${file})
        set(fetch "bash scripts/${name}-src.sh")
        if(NOT dir STREQUAL "${PROJECT_SOURCE_DIR}/build/deps/${name}")
            string(APPEND fetch " ${dir}")
        endif()
        set_property(GLOBAL PROPERTY RQB_TMHOST_MISSING "no ${name} source in ${dir};${fetch}")
        message(STATUS "tmhost.exe: no ${name} source in ${dir} (run ${fetch}); not built")
        return()
    endif()
endforeach()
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
# libpcap's file reading only (pcap and pcapng), on its null capture module and without its filter
# compiler (cmake/libpcap-no-filter.c): the bench host reads captures and records with its own writer, so
# no capture driver is needed. libpcap's own build would look for one; this compiles the files reading
# needs, with a config.h for MinGW.
if(NOT TARGET rqb_libpcap)
    file(STRINGS ${RQB_LIBPCAP_SOURCE}/VERSION pcap_version LIMIT_COUNT 1)
    set(pcap_config ${CMAKE_BINARY_DIR}/libpcap-config)
    file(WRITE ${pcap_config}/config.h.new
         "/* libpcap for reading captures in the MinGW build (cmake/mingw-deps.cmake). */\n"
         "#define HAVE_INTTYPES_H 1\n#define HAVE_STDINT_H 1\n#define HAVE_STDLIB_H 1\n"
         "#define HAVE_STRING_H 1\n#define HAVE_SYS_STAT_H 1\n#define HAVE_SYS_TYPES_H 1\n"
         "#define STDC_HEADERS 1\n#define HAVE_SNPRINTF 1\n#define HAVE_VSNPRINTF 1\n"
         "#define HAVE_STRERROR 1\n#define HAVE__WCSERROR_S 1\n#define HAVE_SOCKLEN_T 1\n"
         "#define HAVE_STRUCT_SOCKADDR_STORAGE 1\n#define INET6 1\n"
         "#define PACKAGE_NAME \"pcap\"\n#define PACKAGE_VERSION \"${pcap_version}\"\n")
    file(COPY_FILE ${pcap_config}/config.h.new ${pcap_config}/config.h ONLY_IF_DIFFERENT)
    set(pcap_files pcap.c pcap-null.c pcap-common.c pcap-util.c pcap-usb-linux-common.c savefile.c sf-pcap.c
                   sf-pcapng.c bpf_filter.c fmtutils.c charconv.c)
    list(TRANSFORM pcap_files PREPEND ${RQB_LIBPCAP_SOURCE}/)
    add_library(rqb_libpcap STATIC ${pcap_files} ${CMAKE_CURRENT_LIST_DIR}/libpcap-no-filter.c)
    # Its sources reuse names file by file.
    set_target_properties(rqb_libpcap PROPERTIES UNITY_BUILD OFF)
    target_include_directories(rqb_libpcap PRIVATE ${pcap_config} ${RQB_LIBPCAP_SOURCE})
    target_include_directories(rqb_libpcap SYSTEM INTERFACE ${RQB_LIBPCAP_SOURCE})
    target_compile_definitions(rqb_libpcap PRIVATE HAVE_CONFIG_H BUILDING_PCAP)
    # Others' code, compiled as its authors ship it: their warnings are not this project's to mend.
    target_compile_options(rqb_libpcap PRIVATE -w)
    target_link_libraries(rqb_libpcap INTERFACE ws2_32)
endif()
set(RQB_MINGW_DEPS_FOUND ON)
