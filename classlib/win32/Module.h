// The program's own module, where its resources live.
#pragma once

#include <windows.h>

// The instance handle of the executable (not of a DLL that might include this
// library), fixed for the life of the process.
inline const HINSTANCE HInstance = GetModuleHandleA(nullptr);
