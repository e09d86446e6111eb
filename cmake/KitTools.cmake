# The Windows kit's tools, mkupdater.exe and paypack.exe, are 64-bit Windows
# programs: a 32-bit process cannot hold the largest content and updater the
# stub carries (the payload limit is the stub's, and the stub stays 32-bit).
# So they are a build of their own, nested in the win32 preset's like the
# host tools (HostTools.cmake) and the stub (StubProject.cmake): the same
# tree configured with UPDATER_KIT_TOOLS_ONLY and the x86-64 toolchain
# (mingw-w64-x86_64.cmake), in kit-tools/.
#
# Here they are the IMPORTED executables `mkupdater` and `paypack`, so that
# the tests name them as $<TARGET_FILE:mkupdater> (tests/cli); the build
# target is `kit_tools`. Their tests run them under Wine in a 64-bit prefix
# (cmake/wine-run picks it from the program).
include_guard(GLOBAL)
include(ExternalProject)

set(UPDATER_KIT_TOOLS_DIR ${CMAKE_BINARY_DIR}/kit-tools)
# Each as its folder under tools/ and its name.
set(_kit_tools paypack/paypack mkupdater/mkupdater)
set(_kit_tool_names ${_kit_tools})
list(TRANSFORM _kit_tool_names REPLACE "^.*/" "")
set(_kit_tool_files ${_kit_tools})
list(TRANSFORM _kit_tool_files PREPEND ${UPDATER_KIT_TOOLS_DIR}/tools/)
list(TRANSFORM _kit_tool_files APPEND .exe)

include(NestedBuild)
nested_build_command(_kit_tools_build ${UPDATER_KIT_TOOLS_DIR} ${_kit_tool_names})
ExternalProject_Add(kit_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${UPDATER_KIT_TOOLS_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DUPDATER_WERROR=${UPDATER_WERROR}
               -DUPDATER_KIT_TOOLS_ONLY=ON
               -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    BUILD_COMMAND ${_kit_tools_build}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${_kit_tool_files})

foreach(tool IN LISTS _kit_tools)
    get_filename_component(name ${tool} NAME)
    add_executable(${name} IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${UPDATER_KIT_TOOLS_DIR}/tools/${tool}.exe)
    add_dependencies(${name} kit_tools)
endforeach()
