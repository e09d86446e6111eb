# Cross build for 64-bit Windows with Debian's mingw-w64 (x86_64), posix
# threads (mingw-w64.cmake): the kit's mkupdater.exe and paypack.exe, built
# in the win32 preset's nested kit-tools build (KitTools.cmake). 64-bit, they
# hold the largest content and updater the stub can carry, which a 32-bit
# process's addresses cannot.
set(UPDATER_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
