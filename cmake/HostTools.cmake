# The Windows build packs its payloads at build time with the packer, which is
# a host program: build it natively from this same tree, without the tests.
# UPDATER_HOST_PAYPACK names a packer built already instead (the build's own
# tests use it to build copies of the tree quickly).
set(UPDATER_HOST_PAYPACK "" CACHE FILEPATH "A host build of paypack to use instead of building one")
if(UPDATER_HOST_PAYPACK)
    add_custom_target(host_tools)
    add_executable(paypack_host IMPORTED GLOBAL)
    set_target_properties(paypack_host PROPERTIES IMPORTED_LOCATION ${UPDATER_HOST_PAYPACK})
    return()
endif()

include(ExternalProject)

set(HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
# Under make, the nested build is a recursive $(MAKE): that way it shares the
# outer build's job slots, where `cmake --build` would be a plain command that
# make hands no jobserver (and that warns "jobserver unavailable").
if(CMAKE_GENERATOR MATCHES "Makefiles")
    # The tree is brought up to date first: a tree configured before a tool
    # was added has no rule for it yet.
    set(host_tools_build $(MAKE) cmake_check_build_system COMMAND $(MAKE) paypack mkupdater)
else()
    set(host_tools_build ${CMAKE_COMMAND} --build ${HOST_TOOLS_DIR} --target paypack mkupdater)
endif()
ExternalProject_Add(host_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${HOST_TOOLS_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DUPDATER_BENCH=OFF -DUPDATER_HOST_TOOLS_ONLY=ON
               -DCMAKE_TOOLCHAIN_FILE=
    BUILD_COMMAND ${host_tools_build}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${HOST_TOOLS_DIR}/tools/paypack/paypack
                     ${HOST_TOOLS_DIR}/tools/mkupdater/mkupdater)

add_executable(paypack_host IMPORTED GLOBAL)
set_target_properties(paypack_host PROPERTIES
    IMPORTED_LOCATION ${HOST_TOOLS_DIR}/tools/paypack/paypack)
add_dependencies(paypack_host host_tools)

add_executable(mkupdater_host IMPORTED GLOBAL)
set_target_properties(mkupdater_host PROPERTIES
    IMPORTED_LOCATION ${HOST_TOOLS_DIR}/tools/mkupdater/mkupdater)
add_dependencies(mkupdater_host host_tools)
