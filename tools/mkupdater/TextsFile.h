// The window's texts as a maker writes them (--texts FILE): UTF-8 lines
//
//     key = value            # a comment
//     banner-5 = "  indented, with a # in it"
//
// with the keys of the text fields of identity/IdentityFields.def. Blank
// lines and lines starting with # are skipped; # after a space or a tab
// starts a comment; spaces around the key and the value are dropped. A value
// that holds " #" or begins or ends with spaces is written in double quotes,
// in which \" is a quote and \\ a backslash (any other backslash stands for
// itself); after the closing quote only a comment may follow. A key left out
// keeps its default. A byte-order mark and CR LF line ends (as Windows
// editors write them) are accepted; a file in UTF-16 (with a byte-order mark
// or without one) or in Shift-JIS, as Windows editors also write them, is
// refused with what to do instead, and a NUL byte anywhere is refused.
//
// The project file has the same syntax: its reader takes the lines from
// ReadKeyValueLines and checks its texts with PlaceholderProblem.
#pragma once

#include "banner/BannerLayout.h"
#include "tools/mkupdater/MakerIdentity.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A file, or a line of it, refused: Line 0 for the file as a whole (in
// UTF-16, in Shift-JIS); else an unknown key, a key given twice, no "=",
// invalid UTF-8, a control character, a character code page 932 cannot
// encode, an unknown placeholder.
struct TextsError {
    size_t Line;
    std::string Reason;
};

struct KeyValueLine {
    size_t Line;
    std::string Key;
    std::string Value;
};

// The "key = value" lines of `content`, in order, each value as it stands
// without its quotes or comment but not yet checked. Raises TextsError for a
// file that is not UTF-8 (EncodingProblem), a NUL byte, a line without "=",
// and a quote left open or followed by more than a comment.
std::vector<KeyValueLine> ReadKeyValueLines(std::string_view content);

// Why `content` is no UTF-8 file, when it is clearly another encoding:
// "is UTF-16; save it as UTF-8" (it starts with a UTF-16 byte-order mark, or
// has a NUL in every other byte on one side, as mostly-ASCII UTF-16 does),
// "looks like Shift-JIS; save it as UTF-8" (it is not UTF-8 but decodes as
// code page 932); nullopt otherwise.
std::optional<std::string> EncodingProblem(std::string_view content);

// Why a text of the window is refused for a placeholder: a {…} other than
// {title}, the one a text may hold; nullopt when it has none other.
std::optional<std::string> PlaceholderProblem(std::string_view text);

// The line each text came from, for later messages about it (0: the default).
using TextLines = std::array<size_t, IdentityFieldCount>;

// A key that is not a text's, with its value and line, for a file that holds
// more than the texts (a project file): taken, or refused by raising TextsError.
using OtherKey = std::function<void(size_t line, const std::string& key, const std::string& value)>;

// Sets the texts `content` gives in `identity`; returns the line of each.
// Raises TextsError for the file or the first line refused; keys that are
// not a text's go to `other` when it is set.
TextLines ReadTexts(std::string_view content, MakerIdentity& identity, const OtherKey& other = {});

// `value` as a line's value is written so that ReadKeyValueLines reads it
// back as it is: in quotes where it needs them.
std::string WrittenValue(const std::string& value);

// "key = value\n" with WrittenValue, or "key =\n" for an empty value.
std::string WrittenLine(std::string_view key, const std::string& value);

// A texts file giving every text of `identity`, each with its line of
// comment.
std::string WriteTexts(const MakerIdentity& identity);

// The key of a field ("banner-2").
std::string_view KeyOf(IdentityField field);

// The banner's lines are drawn from BannerTextLeft in a box BannerImageWidth
// pixels wide with a 16-pixel font (banner/BannerLayout.h): the width,
// estimated at 8 pixels for each single-byte and 16 for each double-byte
// character of code page 932, of the line as shown when it passes the box;
// nullopt when it fits.
std::optional<unsigned> BannerOverflow(const std::string& shownCp932);
inline constexpr unsigned BannerWidth = BannerImageWidth, BannerLeft = BannerTextLeft;
