// The game's install directory, as its installer recorded it.
#pragma once

#include <string>

// The directory exactly as stored, in UTF-16 (up to its first NUL; nothing
// added, expanded or checked); empty before ReadGameDir and when nothing
// was found.
extern std::wstring GameDir;

// Reads the install-directory value into GameDir: under HKEY_CURRENT_USER,
// the key Software\<MakerKeyName>\<ProductTitle> and its value
// <InstallDirValueName>, the names of ProgramIdentity, the value read in its
// Unicode form (a directory the code page cannot name is read exactly). Creates the maker key,
// empty, when it is missing; opens keys for reading only. A missing or
// unopenable key, a missing value or a value without data give "". A value of
// another type than a string, or one that cannot be read after its size was
// taken, raises ERegistryException and leaves GameDir as it was.
void ReadGameDir();
