// The window's texts as a maker writes them (--texts FILE): UTF-8 lines
//
//     key = value
//
// with the keys of TextKeys. Blank lines and lines starting with # are
// skipped; spaces around the key and the value are dropped; a key left out
// keeps its default. A byte-order mark and CR LF line ends (as Windows
// editors write them) are accepted.
#pragma once

#include "tools/mkupdater/MakerIdentity.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TextKey {
    std::string_view Key;
    IdentityField Field;
};

inline constexpr std::array<TextKey, IdentityFieldCount - size_t(FirstText)> TextKeys = {{
    {"caption", IdentityField::Caption},
    {"start-button", IdentityField::StartButton},
    {"exit-button", IdentityField::ExitButton},
    {"banner-1", IdentityField::Banner1},
    {"banner-2", IdentityField::Banner2},
    {"banner-3", IdentityField::Banner3},
    {"banner-4", IdentityField::Banner4},
    {"banner-5", IdentityField::Banner5},
    {"not-installed", IdentityField::NotInstalledMessage},
    {"not-installed-caption", IdentityField::NotInstalledCaption},
    {"completed", IdentityField::CompletionMessage},
}};

// A line of the file refused: unknown key, a key given twice, no "=",
// invalid UTF-8, a control character, a character code page 932 cannot encode.
struct TextsError {
    size_t Line;
    std::string Reason;
};

// The line each text came from, for later messages about it (0: the default).
using TextLines = std::array<size_t, IdentityFieldCount>;

// A key that is not a text's, with its value and line, for a file that holds
// more than the texts (a project file): taken, or refused by raising TextsError.
using OtherKey = std::function<void(size_t line, const std::string& key, const std::string& value)>;

// Sets the texts `content` gives in `identity`; returns the line of each.
// Raises TextsError for the first line refused; keys that are not a text's
// go to `other` when it is set.
TextLines ReadTexts(std::string_view content, MakerIdentity& identity, const OtherKey& other = {});

// A texts file giving every text of `identity`, with comments on the format.
std::string WriteTexts(const MakerIdentity& identity);

// The key of a text field ("banner-2").
std::string_view KeyOf(IdentityField field);

// The banner's lines are drawn from x = 10 in a box 593 pixels wide with a
// 16-pixel font: the width, estimated at 8 pixels for each single-byte and
// 16 for each double-byte character of code page 932, of the line as shown
// when it passes the box; nullopt when it fits.
std::optional<unsigned> BannerOverflow(const std::string& shownCp932);
inline constexpr unsigned BannerWidth = 593, BannerLeft = 10;
