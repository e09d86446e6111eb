# GoogleTest for the Windows test programs, built from Debian's googletest
# source package with the cross toolchain (the host's libgtest cannot link
# into a PE). Provides GTest::gtest and GTest::gtest_main like find_package.
include_guard(GLOBAL)
set(UPDATER_GTEST_SOURCE_DIR /usr/src/googletest/googletest
    CACHE PATH "GoogleTest sources to build for Windows")
if(NOT EXISTS ${UPDATER_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${UPDATER_GTEST_SOURCE_DIR}; "
                        "install Debian's googletest package (scripts/install-deps)")
endif()

set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(gtest_build_tests OFF CACHE BOOL "" FORCE)
set(gtest_build_samples OFF CACHE BOOL "" FORCE)
set(BUILD_SHARED_LIBS OFF)
add_subdirectory(${UPDATER_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# GoogleTest compares and prints our strings as bytes, so it needs no code
# page of its own; its sources are compiled with the default UTF-8 execution
# charset because libstdc++'s <chrono> holds a literal (µ) that code page 932
# cannot encode. Its sources are not ours: our warning set stays off them.
foreach(lib gtest gtest_main)
    target_compile_options(${lib} PRIVATE -w -fexec-charset=UTF-8)
    if(NOT TARGET GTest::${lib})
        add_library(GTest::${lib} ALIAS ${lib})
    endif()
endforeach()
