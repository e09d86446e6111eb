# The program is a build of its own, nested in the win32 preset's like the
# host tools (HostTools.cmake): the same tree configured with
# UPDATER_STUB_ONLY (stub/CMakeLists.txt) and the win32 thread-model
# toolchain (mingw-w64-i686-win32.cmake). It builds
# - update-stub.exe: the program with all its resources but the payload,
#   which mkupdater makes every updater from (UpdaterIdentity.cmake makes
#   update.exe);
# - the plain test programs of tests/ships, built exactly like it.
#
# Here the stub is the IMPORTED executable `update_stub`, so that tests name
# it as $<TARGET_FILE:update_stub>; the build target is `stub`.
# UPDATER_STUB_BINARY_DIR is the nested build's tree (its app/ holds the
# executable and the link maps).
include_guard(GLOBAL)
include(ExternalProject)

set(UPDATER_STUB_BINARY_DIR ${CMAKE_BINARY_DIR}/stub)

# What the nested build is configured with, as an initial cache: bracket
# arguments carry every text as it is (backslashes, quotes, semicolons and
# code page 932's characters among them), which command-line -D arguments
# through ExternalProject do not.
# The stub is the same for every product: no value of a product's reaches it.
set(_stub_cache_variables CMAKE_BUILD_TYPE UPDATER_WERROR)
set(_stub_cache "# Made by cmake/StubProject.cmake from the outer build's cache variables.\n")
function(_stub_cache_entry name type value)
    if(value MATCHES "]==]")
        message(FATAL_ERROR "${name}: \"${value}\" cannot be handed to the stub's build")
    endif()
    set(_stub_cache "${_stub_cache}set(${name} [==[${value}]==] CACHE ${type} \"\" FORCE)\n"
        PARENT_SCOPE)
endfunction()
foreach(variable IN LISTS _stub_cache_variables)
    get_property(type CACHE ${variable} PROPERTY TYPE)
    if(NOT type)
        set(type STRING)
    endif()
    _stub_cache_entry(${variable} ${type} "${${variable}}")
endforeach()
_stub_cache_entry(UPDATER_HOST_TOOLS_DIR PATH "${HOST_TOOLS_DIR}")
# The stub's configure compares its drivers with this one (stub/DriverPins.cmake).
_stub_cache_entry(UPDATER_POSIX_CXX_COMPILER FILEPATH "${CMAKE_CXX_COMPILER}")
_stub_cache_entry(UPDATER_POSIX_CXX_VERSION STRING "${CMAKE_CXX_COMPILER_VERSION}")
set(_stub_cache_file ${CMAKE_BINARY_DIR}/stub-cache.cmake)
# Rewritten only when it changes, since a change configures the stub anew.
set(_stub_cache_old "")
if(EXISTS ${_stub_cache_file})
    file(READ ${_stub_cache_file} _stub_cache_old)
endif()
if(NOT _stub_cache_old STREQUAL _stub_cache)
    file(WRITE ${_stub_cache_file} "${_stub_cache}")
endif()

set(_stub_app ${UPDATER_STUB_BINARY_DIR}/app)
include(${CMAKE_SOURCE_DIR}/tests/ships/Programs.cmake)
set(_stub_outputs ${_stub_app}/update-stub.exe ${_stub_app}/update-stub.map)
foreach(program IN LISTS UPDATER_SHIPS_PROGRAMS failing_form)
    list(APPEND _stub_outputs ${UPDATER_STUB_BINARY_DIR}/tests/ships/${program}.exe)
endforeach()

# Under make, the nested build is a recursive $(MAKE) so that it shares the
# outer build's job slots (see NestedBuild.cmake).
if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(_stub_build $(MAKE))
else()
    set(_stub_build ${CMAKE_COMMAND} --build ${UPDATER_STUB_BINARY_DIR})
endif()
ExternalProject_Add(stub
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${UPDATER_STUB_BINARY_DIR}
    CMAKE_ARGS -C ${_stub_cache_file} -DUPDATER_STUB_ONLY=ON
               -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-i686-win32.cmake
    BUILD_COMMAND ${_stub_build}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    DEPENDS host_tools
    BUILD_BYPRODUCTS ${_stub_outputs})
ExternalProject_Add_StepDependencies(stub configure ${_stub_cache_file})

add_executable(update_stub IMPORTED GLOBAL)
set_target_properties(update_stub PROPERTIES IMPORTED_LOCATION ${_stub_app}/update-stub.exe)
add_dependencies(update_stub stub)

# update.exe: the sample content (or UPDATER_CONTENT) and the build's
# identity values made into the stub by mkupdater, as a maker makes an
# updater. `update` is it for the tests ($<TARGET_FILE:update>).
include(UpdaterIdentity)
set(UPDATER_EXE ${CMAKE_BINARY_DIR}/app/update.exe)
updater_make(update_exe ${UPDATER_EXE})
add_executable(update IMPORTED GLOBAL)
set_target_properties(update PROPERTIES IMPORTED_LOCATION ${UPDATER_EXE})
add_dependencies(update update_exe)
