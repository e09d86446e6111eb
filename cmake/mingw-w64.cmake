# Cross build for 32-bit Windows with Debian's mingw-w64 (i686). The posix
# threads flavour of the compiler is used: its libstdc++ has std::mutex, which
# GoogleTest on Windows needs (the win32 flavour's has none). Linked
# statically, winpthread adds no DLL. The program itself is built with the
# win32 flavour and does without winpthread: mingw-w64-i686-win32.cmake sets
# UPDATER_MINGW_THREADS to win32 and includes this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(triple i686-w64-mingw32)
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
