# The Windows build runs three host programs of this tree: paypack, mkidentity
# (the stub's default identity record) and mkupdater (update.exe from the
# stub). They are built natively from this same tree, without the tests, into
# host-tools/. UPDATER_HOST_TOOLS_DIR names a host build tree that has them
# already instead (the stub's nested build, and the build's own tests that
# build copies of the tree, use it).
set(UPDATER_HOST_TOOLS_DIR "" CACHE PATH
    "A host build tree whose tools/ holds paypack, mkidentity and mkupdater, to use instead of building them")
# Each as its folder under tools/ and its name.
set(_host_tools paypack/paypack mkupdater/mkidentity mkupdater/mkupdater)

function(_host_tools_import dir)
    foreach(tool IN LISTS _host_tools)
        get_filename_component(name ${tool} NAME)
        add_executable(${name}_host IMPORTED GLOBAL)
        set_target_properties(${name}_host PROPERTIES IMPORTED_LOCATION ${dir}/tools/${tool})
        add_dependencies(${name}_host host_tools)
    endforeach()
endfunction()

# HOST_TOOLS_DIR: the tree the tools come from, either way.
if(UPDATER_HOST_TOOLS_DIR)
    set(HOST_TOOLS_DIR ${UPDATER_HOST_TOOLS_DIR})
    add_custom_target(host_tools)
    _host_tools_import(${HOST_TOOLS_DIR})
    return()
endif()

include(ExternalProject)

set(HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
set(_host_tool_names ${_host_tools})
list(TRANSFORM _host_tool_names REPLACE "^.*/" "")
set(_host_tool_files ${_host_tools})
list(TRANSFORM _host_tool_files PREPEND ${HOST_TOOLS_DIR}/tools/)
include(NestedBuild)
nested_build_command(host_tools_build ${HOST_TOOLS_DIR} ${_host_tool_names})
ExternalProject_Add(host_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${HOST_TOOLS_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DUPDATER_BENCH=OFF -DUPDATER_HOST_TOOLS_ONLY=ON
               -DCMAKE_TOOLCHAIN_FILE=
    BUILD_COMMAND ${host_tools_build}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${_host_tool_files})
_host_tools_import(${HOST_TOOLS_DIR})
