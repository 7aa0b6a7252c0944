# The driver's layers as targets. Every include of a driver header names its path below driver/
# ("host/diag/diag.h"); a layer compiles against an include root of its own that links in only its own
# folders, and offers the layers above it a second root that links in only its interface. A header of
# a layer that is neither below nor the same is then not found, and the include fails to build.

set(RQB_LAYER_SOURCE ${PROJECT_SOURCE_DIR}/driver)
set(RQB_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# The driver throws nothing and asks no type at run time: neither may ever reach the host.
add_library(rqb_driver_options INTERFACE)
target_compile_options(rqb_driver_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)

# rqb_link_root(ROOT BASE PATH...): PATH (a folder or a file below BASE) appears at the same path below ROOT.
function(rqb_link_root root base)
    foreach(path ${ARGN})
        get_filename_component(parent ${root}/${path} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${base}/${path} ${root}/${path} SYMBOLIC)
    endforeach()
endfunction()

# rqb_layer_link(ROOT PATH...): PATH (a folder or a file below driver/) appears at the same path below ROOT.
function(rqb_layer_link root)
    rqb_link_root(${root} ${RQB_LAYER_SOURCE} ${ARGN})
endfunction()

# rqb_layer(NAME [INTERFACE] OWN path... [EXPORTS path...] [USES target...] [INSIDE target...] [EXCLUDE regex])
# OWN: the layer's folders and files below driver/ (its sources: the .cpp files in them, recursively, and
# those named).
# EXPORTS: what the layers above may include (all of OWN when omitted). USES: the layers and libraries
# below it; their exports are this layer's to include, and its users'. INSIDE: the layers this one is made
# of: their exports are this layer's to include, not its users'. EXCLUDE: sources that some other target
# compiles.
function(rqb_layer name)
    cmake_parse_arguments(L "INTERFACE" "EXCLUDE" "OWN;EXPORTS;USES;INSIDE" ${ARGN})
    if(NOT L_EXPORTS)
        set(L_EXPORTS ${L_OWN})
    endif()
    set(root ${RQB_LAYER_ROOTS}/${name})
    file(REMOVE_RECURSE ${root})
    rqb_layer_link(${root}/own ${L_OWN})
    rqb_layer_link(${root}/exports ${L_EXPORTS})
    if(L_INTERFACE)
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${root}/exports)
        target_link_libraries(${name} INTERFACE ${L_USES})
        return()
    endif()
    set(sources "")
    foreach(path ${L_OWN})
        if(IS_DIRECTORY ${RQB_LAYER_SOURCE}/${path})
            file(GLOB_RECURSE found CONFIGURE_DEPENDS ${RQB_LAYER_SOURCE}/${path}/*.cpp ${RQB_LAYER_SOURCE}/${path}/*.c)
            list(APPEND sources ${found})
        elseif(path MATCHES "\\.(cpp|c)$")
            list(APPEND sources ${RQB_LAYER_SOURCE}/${path})
        endif()
    endforeach()
    if(L_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${L_EXCLUDE}")
    endif()
    add_library(${name} OBJECT ${sources})
    target_include_directories(${name} PRIVATE ${root}/own INTERFACE ${root}/exports)
    target_link_libraries(${name} PUBLIC ${L_USES} PRIVATE ${L_INSIDE} rqb_options rqb_driver_options)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    set_property(GLOBAL APPEND PROPERTY RQB_LAYERS ${name})
    set_property(GLOBAL APPEND PROPERTY RQB_LAYER_OWN_ROOTS ${root}/own)
endfunction()
