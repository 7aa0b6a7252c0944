# The fence between the layers, tried at configure time: each forbidden include below must not be found
# on the include path its layer compiles with, and each allowed one must be, or the configure fails. A
# hole in the fence (a root-wide include path, an export too wide) thus stops the build before it starts.

# rqb_fence_walk(TARGET DIRS LINKS OUT): the include folders in TARGET's property DIRS, and those every
# target in its property LINKS offers its users, transitively. A layer's sources compile with
# (INCLUDE_DIRECTORIES, LINK_LIBRARIES); its users with (INTERFACE_INCLUDE_DIRECTORIES,
# INTERFACE_LINK_LIBRARIES).
function(rqb_fence_walk target dirsProperty linksProperty out)
    set(dirs "")
    get_target_property(own ${target} ${dirsProperty})
    if(own)
        list(APPEND dirs ${own})
    endif()
    # The targets on the way down: a layer met again uses itself, which no include path may hide.
    if(target IN_LIST RQB_FENCE_WAY)
        list(JOIN RQB_FENCE_WAY " -> " way)
        message(FATAL_ERROR "The layers use each other in a circle (cmake/fence.cmake): ${way} -> ${target}")
    endif()
    list(APPEND RQB_FENCE_WAY ${target})
    get_target_property(links ${target} ${linksProperty})
    foreach(link ${links})
        if(TARGET ${link})
            rqb_fence_walk(${link} INTERFACE_INCLUDE_DIRECTORIES INTERFACE_LINK_LIBRARIES more)
            list(APPEND dirs ${more})
        endif()
    endforeach()
    list(FILTER dirs EXCLUDE REGEX "\\$<")
    list(REMOVE_DUPLICATES dirs)
    set(${out} ${dirs} PARENT_SCOPE)
endfunction()

set(RQB_FENCE_FAULTS "")

# rqb_fence(TARGET FORBIDDEN|ALLOWED HEADER...): TARGET is a layer (its sources' include path) or, with
# USER, a target as its users see it.
function(rqb_fence target kind)
    cmake_parse_arguments(F "USER" "" "" ${ARGN})
    if(F_USER)
        rqb_fence_walk(${target} INTERFACE_INCLUDE_DIRECTORIES INTERFACE_LINK_LIBRARIES dirs)
        set(seen "users of ${target}")
    else()
        rqb_fence_walk(${target} INCLUDE_DIRECTORIES LINK_LIBRARIES dirs)
        set(seen "${target}")
    endif()
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    foreach(header ${F_UNPARSED_ARGUMENTS})
        string(MAKE_C_IDENTIFIER "${target}_${header}" id)
        try_compile(found SOURCE_FROM_CONTENT fence_${id}.cpp
                    "#if !__has_include(\"${header}\")\n#error \"${header}\" is not on the include path\n#endif\n"
                    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${dirs}" NO_CACHE OUTPUT_VARIABLE said)
        if(kind STREQUAL FORBIDDEN AND found)
            list(APPEND RQB_FENCE_FAULTS "${seen} can include \"${header}\", which it must never see")
        elseif(kind STREQUAL ALLOWED AND NOT found)
            list(APPEND RQB_FENCE_FAULTS "${seen} cannot include \"${header}\", which is its to see")
        elseif(kind STREQUAL FORBIDDEN)
            message(STATUS "Fence: ${seen} cannot include \"${header}\"")
            if(RQB_FENCE_VERBOSE)
                # The compiler's own words, to show the trial failed for the reason it should.
                string(REGEX MATCH "[^\n]*#error[^\n]*" error "${said}")
                message(STATUS "  ${error}")
            endif()
        endif()
    endforeach()
    set(RQB_FENCE_FAULTS ${RQB_FENCE_FAULTS} PARENT_SCOPE)
endfunction()

# Allowed ones first: they show that the trial finds what is on the path.
rqb_fence(rqbdrv_port ALLOWED rqbus/rqb_kind.h xalt/xalt_kind.h host/diag/diag.h platform/platform.h)
rqb_fence(rqbdrv_rqbus ALLOWED timesync/tcor.h host/channel/channel.h host/abi.h)
rqb_fence(rqbdrv_rqbus ALLOWED rqbus/link/rqb_link.h rqbus/data/rqb_data.h rqbus/control/rqb_control.h)
rqb_fence(rqbdrv_rqbus_data ALLOWED rqbus/link/rqb_link.h timesync/tcor.h)
rqb_fence(rqbdrv_rqbus_control ALLOWED rqbus/link/rqb_link.h rqbus/control/control_state.h)
rqb_fence(qvshare ALLOWED qvshare/qvshare_ref.h host/qvs.h USER)
# Sideways between the device kinds.
rqb_fence(rqbdrv_xalt FORBIDDEN rqbus/rqb.h rqbus/rqb_kind.h)
rqb_fence(rqbdrv_rqbus FORBIDDEN xalt/xalt.h xalt/xalt_kind.h)
# Sideways between RQ-BUS's data and telecontrol, upwards from its link, and into a layer's inside.
rqb_fence(rqbdrv_rqbus_data FORBIDDEN rqbus/control/rqb_control.h rqbus/control/control_state.h rqbus/rqb.h)
rqb_fence(rqbdrv_rqbus_control FORBIDDEN rqbus/data/rqb_data.h rqbus/data/value_store.h rqbus/rqb.h)
rqb_fence(rqbdrv_rqbus_link FORBIDDEN rqbus/data/rqb_data.h rqbus/control/rqb_control.h rqbus/rqb.h xalt/xalt_kind.h)
rqb_fence(rqbdrv_rqbus FORBIDDEN rqbus/data/value_store.h rqbus/control/control_lock.h)
# Upwards: into the port layer, into the kinds from below them, into time synchronisation from the services.
rqb_fence(rqbdrv_rqbus FORBIDDEN port/base.h port/port.h)
rqb_fence(rqbdrv_rqbus_link FORBIDDEN port/port.h)
rqb_fence(rqbdrv_timesync FORBIDDEN rqbus/rqb_kind.h xalt/xalt_kind.h port/port.h)
rqb_fence(rqbdrv_services FORBIDDEN timesync/tcor.h rqbus/rqb_kind.h xalt/xalt_kind.h port/port.h)
rqb_fence(rqbdrv_xalt FORBIDDEN port/port.h)
rqb_fence(rqbplatform FORBIDDEN host/abi.h)
# The port layer sees a kind's entry, not its inside.
rqb_fence(rqbdrv_port FORBIDDEN rqbus/rqb.h xalt/xalt.h rqbus/link/rqb_link.h rqbus/data/rqb_data.h
          rqbus/control/rqb_control.h)
# The hosts and tools from the driver, and the project root through the host library.
rqb_fence(rqbdrv_timesync FORBIDDEN testhost/testhost.h tools/tmhost/protocol.h)
rqb_fence(rqbdrv_xalt FORBIDDEN driver/rqbus/rqb.h testhost/testhost.h)
rqb_fence(qvshare FORBIDDEN driver/host/abi.h testhost/testhost.h tools/tmhost/protocol.h qvshare/parts.h USER)
if(RQB_FENCE_FAULTS)
    list(JOIN RQB_FENCE_FAULTS "\n  " faults)
    message(FATAL_ERROR "The layers' fence has holes (cmake/fence.cmake):\n  ${faults}")
endif()
