# Cross build for 32-bit Windows with Debian's mingw-w64 (i686), posix
# threads: the win32 preset's libraries and tests (mingw-w64.cmake). The
# program itself is built with the win32 flavour and does without winpthread:
# mingw-w64-i686-win32.cmake sets UPDATER_MINGW_THREADS to win32 and includes
# this file.
set(UPDATER_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
