# Cross build for Windows with Debian's mingw-w64: what every flavour of it
# shares. The toolchain file that includes this one names the processor
# (UPDATER_MINGW_PROCESSOR: i686 or x86_64) and may name the thread model
# (UPDATER_MINGW_THREADS, default posix):
# - mingw-w64-i686.cmake: 32-bit Windows, posix threads; the win32 preset's
#   libraries and tests;
# - mingw-w64-i686-win32.cmake: the same with win32 threads; the stub;
# - mingw-w64-x86_64.cmake: 64-bit Windows, posix threads; the kit's tools.
# The posix threads flavour of the compiler has std::mutex in its libstdc++,
# which GoogleTest on Windows needs (the win32 flavour's has none), and
# std::thread, which the encoder uses. Linked statically, winpthread adds no
# DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${UPDATER_MINGW_PROCESSOR})

set(triple ${UPDATER_MINGW_PROCESSOR}-w64-mingw32)
if(NOT UPDATER_MINGW_THREADS)
    set(UPDATER_MINGW_THREADS posix)
endif()
find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc-${UPDATER_MINGW_THREADS} REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++-${UPDATER_MINGW_THREADS} REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${triple}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every narrow literal becomes code page 932, the bytes the ANSI interfaces
# expect; sources stay UTF-8.
set(CMAKE_CXX_FLAGS_INIT "-finput-charset=UTF-8 -fexec-charset=CP932")
set(CMAKE_C_FLAGS_INIT "-finput-charset=UTF-8 -fexec-charset=CP932")
# Resource scripts are converted to code page 932 before windres reads them
# (add_cp932_resources in Win32Resources.cmake); -c tells windres so, which
# matters where it turns narrow strings into the UTF-16 of a string table.
set(CMAKE_RC_FLAGS_INIT "-c 932")
# Needs nothing but the system DLLs: the C++ runtime, libgcc and (in the
# tests) winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run the Windows programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run")
