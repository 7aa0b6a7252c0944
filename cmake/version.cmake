# The project's one version (project(VERSION) in the top CMakeLists.txt) made available to the code:
# rqb_version.h, rewritten at build time by cmake/version-stamp.cmake, and the Windows version resource.
set(RQB_VERSION_DIR ${CMAKE_BINARY_DIR}/generated)
set(RQB_VERSION_HEADER ${RQB_VERSION_DIR}/rqb_version.h)
set(RQB_VERSION_STAMP
    ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${RQB_VERSION_HEADER}
    -DMAJOR=${PROJECT_VERSION_MAJOR} -DMINOR=${PROJECT_VERSION_MINOR} -DPATCH=${PROJECT_VERSION_PATCH}
    -P ${CMAKE_CURRENT_LIST_DIR}/version-stamp.cmake)
file(MAKE_DIRECTORY ${RQB_VERSION_DIR})
# Once now, so the header exists for the first build; then before every build.
execute_process(COMMAND ${RQB_VERSION_STAMP})
add_custom_target(rqb_version_stamp ALL COMMAND ${RQB_VERSION_STAMP} BYPRODUCTS ${RQB_VERSION_HEADER}
                  COMMENT "Version header" VERBATIM)
# The full version text of this configuration, for the package names (the header holds the current one).
file(STRINGS ${RQB_VERSION_HEADER} RQB_VERSION_LINE REGEX "RQB_VERSION_TEXT")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" RQB_VERSION_TEXT "${RQB_VERSION_LINE}")

set(RQB_COPYRIGHT "Copyright (C) 2026 the rqbdrv authors. Licensed under the Apache License, Version 2.0.")

# rqb_use_version(TARGET): TARGET includes rqb_version.h and is built after it is stamped.
function(rqb_use_version target)
    target_include_directories(${target} PRIVATE ${RQB_VERSION_DIR})
    add_dependencies(${target} rqb_version_stamp)
endfunction()

# rqb_version_resource(TARGET DESCRIPTION TEXT): a Windows version resource in TARGET's image (file and
# product version, product name, description, copyright, original file name). Nothing elsewhere.
function(rqb_version_resource target)
    cmake_parse_arguments(R "" "DESCRIPTION" "" ${ARGN})
    if(NOT WIN32)
        return()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(RQB_RC_FILETYPE "0x1L") # VFT_APP
        set(RQB_RC_SUFFIX ".exe")
    else()
        set(RQB_RC_FILETYPE "0x2L") # VFT_DLL
        set(RQB_RC_SUFFIX ".dll")
    endif()
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    set(RQB_RC_ORIGINAL "${name}${RQB_RC_SUFFIX}")
    set(RQB_RC_INTERNAL "${name}")
    set(RQB_RC_DESCRIPTION "${R_DESCRIPTION}")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${RQB_VERSION_HEADER})
    rqb_use_version(${target})
endfunction()
