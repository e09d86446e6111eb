// What the file system's attributes decide about overwriting a file.
#pragma once

#include <windows.h>

// True for what CreateFileA with CREATE_ALWAYS and FILE_ATTRIBUTE_NORMAL
// refuses on Windows: an existing directory, or a file that is read-only,
// hidden or system. `attributes` is GetFileAttributesA's result;
// INVALID_FILE_ATTRIBUTES (nothing there) refuses nothing.
inline bool RefusesOverwrite(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY |
                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}
