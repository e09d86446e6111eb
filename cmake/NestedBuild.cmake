# The build command of a nested build of this tree (HostTools.cmake,
# KitTools.cmake) that makes only some of its targets:
#   nested_build_command(VAR BINARY_DIR TARGET...)
# sets VAR to the BUILD_COMMAND for ExternalProject_Add.
#
# Under make, the nested build is a recursive $(MAKE): that way it shares the
# outer build's job slots, where `cmake --build` would be a plain command that
# make hands no jobserver (and that warns "jobserver unavailable"). The tree
# is brought up to date first: a tree configured before a target was added
# has no rule for it yet.
include_guard(GLOBAL)

function(nested_build_command var binary_dir)
    if(CMAKE_GENERATOR MATCHES "Makefiles")
        set(${var} $(MAKE) cmake_check_build_system COMMAND $(MAKE) ${ARGN} PARENT_SCOPE)
    else()
        set(${var} ${CMAKE_COMMAND} --build ${binary_dir} --target ${ARGN} PARENT_SCOPE)
    endif()
endfunction()
