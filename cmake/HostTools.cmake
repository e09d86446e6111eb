# The Windows build packs its payloads at build time with the packer, and
# writes the stub's identity record with mkidentity, both host programs: build
# them natively from this same tree, without the tests. UPDATER_HOST_PAYPACK
# and UPDATER_HOST_MKIDENTITY name tools built already instead (the build's
# own tests use them to build copies of the tree quickly).
set(UPDATER_HOST_PAYPACK "" CACHE FILEPATH "A host build of paypack to use instead of building one")
set(UPDATER_HOST_MKIDENTITY "" CACHE FILEPATH
    "A host build of mkidentity to use instead of building one (with UPDATER_HOST_PAYPACK)")
if(UPDATER_HOST_PAYPACK)
    if(NOT UPDATER_HOST_MKIDENTITY)
        message(FATAL_ERROR "UPDATER_HOST_PAYPACK needs UPDATER_HOST_MKIDENTITY beside it")
    endif()
    add_custom_target(host_tools)
    add_executable(paypack_host IMPORTED GLOBAL)
    set_target_properties(paypack_host PROPERTIES IMPORTED_LOCATION ${UPDATER_HOST_PAYPACK})
    add_executable(mkidentity_host IMPORTED GLOBAL)
    set_target_properties(mkidentity_host PROPERTIES IMPORTED_LOCATION ${UPDATER_HOST_MKIDENTITY})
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
    set(host_tools_build $(MAKE) cmake_check_build_system
                         COMMAND $(MAKE) paypack mkidentity mkupdater)
else()
    set(host_tools_build ${CMAKE_COMMAND} --build ${HOST_TOOLS_DIR}
                         --target paypack mkidentity mkupdater)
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
                     ${HOST_TOOLS_DIR}/tools/mkupdater/mkidentity
                     ${HOST_TOOLS_DIR}/tools/mkupdater/mkupdater)

add_executable(paypack_host IMPORTED GLOBAL)
set_target_properties(paypack_host PROPERTIES
    IMPORTED_LOCATION ${HOST_TOOLS_DIR}/tools/paypack/paypack)
add_dependencies(paypack_host host_tools)

add_executable(mkidentity_host IMPORTED GLOBAL)
set_target_properties(mkidentity_host PROPERTIES
    IMPORTED_LOCATION ${HOST_TOOLS_DIR}/tools/mkupdater/mkidentity)
add_dependencies(mkidentity_host host_tools)
