// The program's own module, where its resources and window classes live: the
// one place the library takes its module handle from.
#pragma once

#include <windows.h>

// The instance handle of the executable (not of a DLL that might include this
// library), fixed for the life of the process.
inline const HINSTANCE HInstance = GetModuleHandleA(nullptr);
