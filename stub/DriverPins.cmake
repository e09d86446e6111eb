# The toolchain that app/RuntimeHooks.cpp was verified against. The
# replacements there stand in for parts of this GCC's C++ runtime and of this
# mingw-w64's start-up code, whose internals change between versions; the
# sources check the GCC and mingw-w64 majors and the exception model with
# #error, and the stub's configure checks the drivers here.
#
# Debian builds mingw-w64's GCC with the version macros of "12" (12.0.0), so
# a driver's version is its Debian package's where dpkg knows the driver,
# and otherwise what its macros say (CMake's compiler version):
#
#   updater_driver_version(DRIVER MACRO_VERSION OUT_VAR)
#   updater_check_stub_drivers(WIN32_CXX_VERSION WIN32_C_VERSION POSIX_CXX_VERSION)
#
# The check fails unless the win32 flavour's C++ and C drivers and the posix
# flavour's C++ driver (the test programs') have the same version, whose
# upstream part is the verified one. In script mode, for the tests:
#
#   cmake -DWIN32_CXX=12.2.0-14 -DWIN32_C=12.2.0-14 -DPOSIX_CXX=12.2.0-14 -P stub/DriverPins.cmake
#
# A new toolchain: read RuntimeHooks.cpp's replacements against the new
# runtime's sources, run the build's tests (build_audit reads the link map,
# tests/ships runs what ships), then change the version here and in
# RuntimeHooks.cpp.
include_guard(GLOBAL)
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

set(UPDATER_VERIFIED_GCC 12.2.0)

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
        string(APPEND problems "\n  GCC ${unverified} is not GCC ${UPDATER_VERIFIED_GCC}, the version app/RuntimeHooks.cpp's replacements of runtime internals were verified against (see stub/DriverPins.cmake)")
    endif()
    if(problems)
        message(FATAL_ERROR "The stub's compilers are refused:${problems}\n")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    updater_check_stub_drivers("${WIN32_CXX}" "${WIN32_C}" "${POSIX_CXX}")
    message(STATUS "The stub's compilers are accepted")
endif()
