# The stub's toolchain (cmake/StubProject.cmake): the same cross build as
# mingw-w64-i686.cmake, with the win32 thread-model flavour of the driver,
# whose C++ runtime needs no winpthread. Archives go through the driver's own
# gcc-ar, which indexes the link-time optimisation's objects with this
# compiler's plugin.
set(UPDATER_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-i686.cmake)
find_program(CMAKE_AR NAMES ${triple}-gcc-ar-win32 REQUIRED)
find_program(CMAKE_RANLIB NAMES ${triple}-gcc-ranlib-win32 REQUIRED)
