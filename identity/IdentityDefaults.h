// The version block every updater starts from: the default product's, and
// the names that stay the same for every product. UTF-8 whatever the
// compiler's narrow character set. The identity record's defaults are the
// rows of identity/IdentityFields.def.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::u8string_view DefaultVersion = u8"1.0.0.0";
// A product's FileDescription is its title followed by this word, unless its
// maker gives one; its CompanyName and ProductName are the maker key and the
// title (VersionTextsOf in tools/mkupdater/UpdaterImage.h).
inline constexpr std::u8string_view DescriptionWord = u8"アップデーター";
inline constexpr std::u8string_view UpdaterInternalName = u8"update";
inline constexpr std::u8string_view UpdaterOriginalFilename = u8"update.exe";
// The language of every resource an updater carries, and of its version
// block's strings, with their code page: Japanese, 932.
inline constexpr uint16_t UpdaterLanguage = 0x0411; // LANG_JAPANESE, SUBLANG_DEFAULT
inline constexpr uint16_t UpdaterCodePage = 932;
