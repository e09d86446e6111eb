// Where the game's installer records the install directory, fixed at build
// time: HKEY_CURRENT_USER\Software\<MakerKeyName>\<ProductTitle>, value
// <InstallDirValueName>. All code page 932 on the Windows build.
#pragma once

inline constexpr char MakerKeyName[] = "Talvane";
inline constexpr char ProductTitle[] = "クォルリス";
inline constexpr char InstallDirValueName[] = "GameDir";
