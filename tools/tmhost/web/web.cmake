# The commissioning console (--web): cpp-httplib serves it. Linux: Debian's libcpp-httplib-dev (a header
# and a shared library). Windows: the single header of Debian's source package of the same version
# (scripts/httplib-src.sh puts it in RQB_HTTPLIB_SOURCE). A build without it says so at --web.
set(web ${CMAKE_CURRENT_SOURCE_DIR}/web)
set(RQB_TMHOST_WEB OFF)
if(WIN32)
    # RQB_HTTPLIB_SOURCE: cmake/options.cmake.
    if(EXISTS ${RQB_HTTPLIB_SOURCE}/httplib.h)
        add_library(rqb_httplib INTERFACE)
        target_include_directories(rqb_httplib SYSTEM INTERFACE ${RQB_HTTPLIB_SOURCE})
        # Winsock and the certificate store it links (the build's _WIN32_WINNT is above the Vista it needs).
        target_link_libraries(rqb_httplib INTERFACE ws2_32 crypt32)
        set(RQB_TMHOST_WEB ON)
    else()
        message(STATUS "tmhost.exe: no cpp-httplib source in ${RQB_HTTPLIB_SOURCE} (run bash scripts/httplib-src.sh); "
                       "built without --web")
    endif()
elseif(RQB_SANITIZERS MATCHES "thread" AND EXISTS ${PROJECT_SOURCE_DIR}/build/deps/cpp-httplib/httplib.h)
    # ThreadSanitizer sees only instrumented code: Debian's compiled library would hide the locks and
    # atomics it synchronises with, so this build compiles the same version's single header instead.
    add_library(rqb_httplib INTERFACE)
    target_include_directories(rqb_httplib SYSTEM INTERFACE ${PROJECT_SOURCE_DIR}/build/deps/cpp-httplib)
    set(RQB_TMHOST_WEB ON)
else()
    find_package(PkgConfig QUIET)
    if(PkgConfig_FOUND)
        pkg_check_modules(HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
    endif()
    if(HTTPLIB_FOUND)
        add_library(rqb_httplib INTERFACE)
        target_link_libraries(rqb_httplib INTERFACE PkgConfig::HTTPLIB)
        set(RQB_TMHOST_WEB ON)
    else()
        message(STATUS "tmhost: cpp-httplib not found (Debian package libcpp-httplib-dev); built without --web")
    endif()
endif()
if(RQB_TMHOST_WEB)
    set(pages index.html console.js console.css lang.js)
    set(inputs "")
    foreach(p IN LISTS pages)
        list(APPEND inputs ${web}/page/${p})
    endforeach()
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/web_assets.cpp)
    string(REPLACE ";" "," names "${pages}")
    add_custom_command(OUTPUT ${generated}
                       COMMAND ${CMAKE_COMMAND} -DOUT=${generated} -DDIR=${web}/page -DFILES=${names} -P ${web}/embed.cmake
                       DEPENDS ${inputs} ${web}/embed.cmake
                       COMMENT "Embedding the web console's page" VERBATIM)
    target_sources(tmhost PRIVATE ${web}/console.cpp ${web}/hub.cpp ${generated})
    target_include_directories(tmhost PRIVATE ${web})
    target_link_libraries(tmhost PRIVATE rqb_httplib)
else()
    target_sources(tmhost PRIVATE ${web}/none.cpp)
endif()
