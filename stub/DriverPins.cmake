# The toolchain that the runtime replacements of stub/runtime were read
# against, written here once. The replacements stand in for parts of this
# GCC's C++ runtime and of this mingw-w64's start-up code, whose internals
# change between versions:
#
#   UPDATER_VERIFIED_GCC          the GCC version (upstream part)
#   UPDATER_VERIFIED_MINGW_MAJOR  the mingw-w64 major version
#   UPDATER_VERIFIED_EXCEPTIONS   the exception model (dwarf2)
#
# They reach the replacements' sources as defines (updater_pin_defines, which
# stub/runtime/Toolchain.h checks with #error) and build_stub_pins as
# arguments; the stub's configure checks the drivers here.
#
# Debian builds mingw-w64's GCC with the version macros of "12" (12.0.0), so
# a driver's version is its Debian package's where dpkg knows the driver,
# and otherwise what its macros say (CMake's compiler version):
#
#   updater_driver_version(DRIVER MACRO_VERSION OUT_VAR)
#   updater_check_stub_drivers(WIN32_CXX_VERSION WIN32_C_VERSION POSIX_CXX_VERSION)
#   updater_pin_defines(OUT_VAR)
#
# The check fails unless the win32 flavour's C++ and C drivers and the posix
# flavour's C++ driver (the test programs') have the same version, whose
# upstream part is the verified one. In script mode, for the tests:
#
#   cmake -DWIN32_CXX=12.2.0-14 -DWIN32_C=12.2.0-14 -DPOSIX_CXX=12.2.0-14 -P stub/DriverPins.cmake
#
# A new toolchain: read the replacements of stub/runtime against the new
# runtime's sources, change the versions here, and build: the link-map audit
# of every link names a replacement that no longer takes, and the tests of
# what ships (tests/ships) run it.
include_guard(GLOBAL)
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

set(UPDATER_VERIFIED_GCC 12.2.0)
set(UPDATER_VERIFIED_MINGW_MAJOR 10)
set(UPDATER_VERIFIED_EXCEPTIONS dwarf2)

# The pins as the replacements' sources read them.
function(updater_pin_defines out_var)
    string(REGEX MATCH "^[0-9]+" gcc_major ${UPDATER_VERIFIED_GCC})
    string(TOUPPER ${UPDATER_VERIFIED_EXCEPTIONS} exceptions)
    set(${out_var} STUB_PINNED_GCC_MAJOR=${gcc_major}
                   STUB_PINNED_MINGW_MAJOR=${UPDATER_VERIFIED_MINGW_MAJOR}
                   STUB_PINNED_EXCEPTIONS_${exceptions} PARENT_SCOPE)
endfunction()

function(updater_driver_version driver macro_version out_var)
    set(version ${macro_version})
    find_program(UPDATER_DPKG_QUERY dpkg-query)
    if(UPDATER_DPKG_QUERY)
        file(REAL_PATH ${driver} path)
        execute_process(COMMAND ${UPDATER_DPKG_QUERY} -S ${path}
                        OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE status)
        if(status EQUAL 0 AND owner MATCHES "^([^:, ]+):")
            execute_process(COMMAND ${UPDATER_DPKG_QUERY} -W -f=\${Version} ${CMAKE_MATCH_1}
                            OUTPUT_VARIABLE package_version ERROR_QUIET RESULT_VARIABLE status)
            if(status EQUAL 0 AND package_version)
                set(version ${package_version})
            endif()
        endif()
    endif()
    set(${out_var} ${version} PARENT_SCOPE)
endfunction()

function(updater_check_stub_drivers win32_cxx win32_c posix_cxx)
    set(problems "")
    if(NOT win32_cxx STREQUAL win32_c)
        string(APPEND problems "\n  the win32 flavour's C++ driver is GCC ${win32_cxx}, its C driver GCC ${win32_c}")
    endif()
    if(NOT win32_cxx STREQUAL posix_cxx)
        string(APPEND problems "\n  the win32 flavour's driver (the program's) is GCC ${win32_cxx}, the posix flavour's (the test programs') GCC ${posix_cxx}: the tests would not test the runtime that ships")
    endif()
    set(unverified "")
    foreach(version ${win32_cxx} ${win32_c} ${posix_cxx})
        string(REGEX MATCH "^[0-9.]+" upstream "${version}")
        if(NOT upstream STREQUAL UPDATER_VERIFIED_GCC)
            list(APPEND unverified ${version})
        endif()
    endforeach()
    if(unverified)
        list(REMOVE_DUPLICATES unverified)
        list(JOIN unverified ", " unverified)
        string(APPEND problems "\n  GCC ${unverified} is not GCC ${UPDATER_VERIFIED_GCC}, the version stub/runtime's replacements of runtime internals were verified against (see stub/DriverPins.cmake)")
    endif()
    if(problems)
        message(FATAL_ERROR "The stub's compilers are refused:${problems}\n")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    updater_check_stub_drivers("${WIN32_CXX}" "${WIN32_C}" "${POSIX_CXX}")
    message(STATUS "The stub's compilers are accepted")
endif()
