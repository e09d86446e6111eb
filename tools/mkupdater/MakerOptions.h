// What a maker sets with mkupdater's options, and the checks each value must
// pass before anything is made. Every refusal names its option and says why;
// all of them are reported, not only the first.
#pragma once

#include "tools/mkupdater/MakerIdentity.h"
#include "tools/mkupdater/UpdaterImage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MakerOptions {
    std::string Version = DefaultVersionText(); // --product-version, as given
    std::string Company = DefaultVersionBlock().Company;
    std::string Product = DefaultVersionBlock().Product;
    std::string Description = DefaultVersionBlock().Description;
    std::string Copyright; // empty: the version block has none
    std::string Icon;      // empty: the stub's own icon stays
    std::string Certificate;
    std::string Timestamp;
    MakerIdentity Identity = DefaultMakerIdentity();
    std::string Stub;    // empty: the stub beside mkupdater, else the build tree's
    std::string Content; // the file the updater writes; "-" is standard input
    std::string Out;     // empty: ./update.exe
};

// The options a maker gives by name: --NAME VALUE on the command line and
// "NAME = VALUE" in a project file; CONTENT and OUT are the command line's
// operands and the project's content and out.
struct OptionKey {
    std::string_view Key;   // "product-version"
    std::string_view About; // one line, for a project file's comment
    bool File;              // a file name: relative to the project file that gives it
    bool Name;              // what the updater looks for: a project must give it
    std::string& (*Of)(MakerOptions&);
    bool Operand = false;   // not an option: CONTENT or OUT
};
extern const std::array<OptionKey, 16> OptionKeys;

// The entry of OptionKeys for `key` ("maker-key"); nullptr for none.
const OptionKey* FindSettingKey(std::string_view key);

// "A.B.C.D", four numbers of at most five digits, each 0 to 65535; nullopt
// for anything else.
std::optional<std::array<uint16_t, 4>> ParseVersion(const std::string& text);

// The refusals of the values (not yet of the files they name): each
// "--option: reason".
std::vector<std::string> Refusals(const MakerOptions& options);

// Far more than a window shows, and well inside the identity record's
// 16-bit field lengths.
inline constexpr size_t MaxTextBytes = 4096;

// Why a text is refused for the updater: longer than MaxTextBytes, invalid UTF-8, a control
// character, a character code page 932 cannot encode (named, with the character to use instead
// where there is an obvious one); nullopt for a good text.
std::optional<std::string> TextProblem(const std::string& text);
