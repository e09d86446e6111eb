# The Windows build packs its payloads at build time with the packer, which is
# a host program: build it natively from this same tree, without the tests.
include(ExternalProject)

set(HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
ExternalProject_Add(host_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${HOST_TOOLS_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DUPDATER_BENCH=OFF -DUPDATER_HOST_TOOLS_ONLY=ON
               -DCMAKE_TOOLCHAIN_FILE=
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${HOST_TOOLS_DIR} --target paypack
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${HOST_TOOLS_DIR}/tools/paypack/paypack)

add_executable(paypack_host IMPORTED GLOBAL)
set_target_properties(paypack_host PROPERTIES
    IMPORTED_LOCATION ${HOST_TOOLS_DIR}/tools/paypack/paypack)
add_dependencies(paypack_host host_tools)
