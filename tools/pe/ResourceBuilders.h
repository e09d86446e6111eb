// The resources the maker's tool writes that a resource compiler made before:
// the version block and the icon group with its images.
#pragma once

#include "tools/pe/PeImage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pe {

// Resource types (RT_*) and the language every updater resource carries.
inline constexpr uint16_t RtIcon = 3;
inline constexpr uint16_t RtRcData = 10;
inline constexpr uint16_t RtGroupIcon = 14;
inline constexpr uint16_t RtVersion = 16;
inline constexpr uint16_t RtManifest = 24;
inline constexpr uint16_t LangJapanese = 0x0411; // LANG_JAPANESE, SUBLANG_DEFAULT

struct VersionInfo {
    std::array<uint16_t, 4> Version{1, 0, 0, 0}; // A.B.C.D, the file's and the product's
    // UTF-8; stored as UTF-16. LegalCopyright is left out of the block when empty.
    std::string CompanyName;
    std::string FileDescription;
    std::string ProductName;
    std::string LegalCopyright;
};

// The RT_VERSION resource, id 1 in `language`: a VS_VERSIONINFO block with a
// VS_FIXEDFILEINFO (file and product version, VOS_NT_WINDOWS32, VFT_APP), the
// string table "041103a4" (CompanyName, FileDescription, FileVersion,
// InternalName "update", LegalCopyright, OriginalFilename "update.exe",
// ProductName, ProductVersion; the versions as "A.B.C.D") and the translation
// 0x0411, 932; laid out as windres lays out the same VERSIONINFO statement.
// Raises EPeError for a string that is not UTF-8 or too long for the block.
Resource VersionResource(const VersionInfo& info, uint16_t language = LangJapanese);

// From the bytes of an .ico file: one RT_ICON resource per image, numbered
// from `firstIconId`, then the RT_GROUP_ICON `group` that lists them
// (GRPICONDIR, each entry's fields as the file's directory gives them and the
// image's 16-bit id), all in `language`. Raises EPeError, saying why, for a
// file that is not an ICO (a cursor, no images, an image past the end).
std::vector<Resource> IconResources(const std::vector<uint8_t>& ico,
                                    ResourceKey group = ResourceKey::Number(1),
                                    uint16_t firstIconId = 1, uint16_t language = LangJapanese);

} // namespace pe
