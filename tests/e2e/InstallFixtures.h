// The updater's install record, as the game's installer leaves it: the
// registry value naming the game directory, and the keys around it. Every
// function reports failure by its result.
//
// All strings are 8-bit strings in the ANSI code page (932), but for the
// game directory's wide form.
#pragma once

#include <windows.h>

#include <string>

namespace e2e {

// Key holding the updater's install record under HKEY_CURRENT_USER.
inline constexpr char MakerKeyPath[] = "Software\\Talvane";
inline constexpr char ProductKeyPath[] = "Software\\Talvane\\クォルリス";
inline constexpr char GameDirValueName[] = "GameDir";

// Writes the value "GameDir" of the product key (creating the keys) with the
// given type and raw data; false on failure.
bool SetInstallRecord(DWORD type, const void* data, DWORD size);
// Writes "GameDir" as a REG_SZ holding `dir` and its terminating NUL.
bool SetGameDir(const std::string& dir);
// The same through the wide call, as an installer that names a folder code
// page 932 cannot hold writes it.
bool SetGameDir(const std::wstring& dir);
// Removes the product key and the maker key, so the game counts as not
// installed; true when they are gone afterwards.
bool RemoveInstallRecord();
// Replaces the access rights of the product key by the DACL in `sddl` (the
// security descriptor string form, e.g. "D:(A;;KR;;;WD)"); false on failure.
bool SetProductKeyAccess(const char* sddl);
// Whether the product key can be opened with `access`.
bool CanOpenProductKey(REGSAM access);

} // namespace e2e
