# The release archive (CPack): `cmake --build build/win32 --target package` or `cpack --preset win32` makes
# rqbdrv-VERSION-win32.zip; `cpack --preset release` the bench host's rqbdrv-VERSION-linux-x86_64.tar.gz.
# Every archive holds one folder of that name with a SHA256SUMS of every other file in it.
set(RQB_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)

# No archive without the bench host: each one describes it (README.txt, bench-only/README.txt). The first
# install rule, so CPack stops before it stages anything, and says what to run.
if(NOT TARGET tmhost)
    get_property(missing GLOBAL PROPERTY RQB_TMHOST_MISSING)
    if(missing)
        list(GET missing 0 why)
        list(GET missing 1 fetch)
        string(APPEND fetch " && cmake ${CMAKE_BINARY_DIR}")
    else()
        set(why "RQB_BUILD_TOOLS is OFF")
        set(fetch "cmake -DRQB_BUILD_TOOLS=ON ${CMAKE_BINARY_DIR}")
    endif()
    install(CODE "message(FATAL_ERROR \"The release archive needs the bench host, which this build lacks (${why}). \"
                                      \"Run in ${PROJECT_SOURCE_DIR}: ${fetch} && \"
                                      \"cmake --build ${CMAKE_BINARY_DIR} --target package\")")
endif()

if(WIN32)
    set(RQB_PACKAGE_SYSTEM win32)
    set(CPACK_GENERATOR ZIP)
    # For the host server: the driver alone at the top.
    install(FILES $<TARGET_FILE:rqbdrv> DESTINATION .)
    # For the bench only: the reference QVSHARE.dll must never replace the host's own.
    set(RQB_BENCH_DIR bench-only)
    install(FILES $<TARGET_FILE:qvshare> ${RQB_PACKAGING}/bench-only/README.txt DESTINATION ${RQB_BENCH_DIR})
    if(TARGET tmhost)
        install(FILES $<TARGET_FILE:tmhost> DESTINATION ${RQB_BENCH_DIR})
    endif()
else()
    set(RQB_PACKAGE_SYSTEM linux-${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_GENERATOR TGZ)
    # The whole archive is the bench host: it loads the driver from beside it, and the libraries find
    # each other there.
    if(TARGET tmhost)
        set_target_properties(tmhost rqbdrv qvshare rqbplatform PROPERTIES INSTALL_RPATH "$ORIGIN")
        install(TARGETS tmhost rqbdrv qvshare rqbplatform RUNTIME DESTINATION bin LIBRARY DESTINATION bin)
        # Its man page where man finds it for a bin/ beside it (`man -l` reads docs/tmhost.1 as well).
        install(FILES ${PROJECT_SOURCE_DIR}/docs/tmhost.1 DESTINATION share/man/man1)
        # The Russian one where man looks for a Russian locale (LANG=ru_RU.UTF-8 man tmhost).
        # (Looked for again at each build, so a page added later ships without a fresh configure.)
        file(GLOB RQB_MAN_RU CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/ru/*.1)
        if(RQB_MAN_RU)
            install(FILES ${RQB_MAN_RU} DESTINATION share/man/ru/man1)
        endif()
    endif()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)
install(FILES ${RQB_PACKAGING}/README.txt DESTINATION .)
# The manual, with the man page, and its Russian translation in docs/ru/.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs)
# What the manual and --help name, where they name it (the paths of the sources, so that the manual's
# command lines work from the archive's folder too): the Wireshark dissectors of both field protocols,
# the JSON Schema of --json, the example stations and capture.
install(FILES ${PROJECT_SOURCE_DIR}/tools/wireshark/rqbdrv.lua DESTINATION tools/wireshark)
install(FILES ${PROJECT_SOURCE_DIR}/tools/tmhost/events.schema.json DESTINATION tools/tmhost)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/tmhost/examples/ DESTINATION tools/tmhost/examples)

# The licences of others' code compiled into the files, as Debian's packages state them: the mingw-w64
# runtime is linked into every Windows file, CLI11 (header-only) into tmhost, tinyxml2 and libpcap into
# tmhost.exe (the Linux tmhost uses Debian's shared libraries, which the archive does not carry).
set(RQB_NOTICES "")
if(WIN32)
    list(APPEND RQB_NOTICES mingw-w64-runtime /usr/share/doc/mingw-w64-i686-dev/copyright)
endif()
if(TARGET tmhost)
    list(APPEND RQB_NOTICES CLI11 /usr/share/doc/libcli11-dev/copyright)
    if(WIN32)
        list(APPEND RQB_NOTICES tinyxml2 /usr/share/doc/libtinyxml2-dev/copyright)
        list(APPEND RQB_NOTICES libpcap /usr/share/doc/libpcap-dev/copyright)
    endif()
endif()
# cpp-httplib (its single header) into tmhost.exe's web console.
if(TARGET tmhost AND WIN32 AND EXISTS "${RQB_HTTPLIB_SOURCE}/httplib.h")
    list(APPEND RQB_NOTICES cpp-httplib /usr/share/doc/libcpp-httplib-dev/copyright)
endif()
while(RQB_NOTICES)
    list(POP_FRONT RQB_NOTICES name file)
    if(EXISTS ${file})
        install(FILES ${file} DESTINATION licenses RENAME ${name}.txt)
    endif()
endwhile()

set(CPACK_PACKAGE_NAME rqbdrv)
set(CPACK_PACKAGE_VENDOR "the rqbdrv authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "RQ-BUS and KORVEN-IP-T driver for a telemechanics host server")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES OFF)
set(CPACK_SOURCE_GENERATOR "")
# The file name carries the version of the build being packed: read from the stamped header when CPack
# runs, not when CMake last configured.
set(CPACK_RQB_SYSTEM ${RQB_PACKAGE_SYSTEM})
set(CPACK_RQB_VERSION_HEADER ${RQB_VERSION_HEADER})
set(CPACK_PROJECT_CONFIG_FILE ${RQB_PACKAGING}/cpack-config.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${RQB_PACKAGING}/checksums.cmake)
include(CPack)
