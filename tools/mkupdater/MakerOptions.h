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
    // The version block is the maker's: none of it comes from the stub.
    // Company, Product and Description left out are made from the names
    // (DefaultVersionTexts).
    std::string Version; // --product-version, as given
    std::string Company;
    std::string Product;
    std::string Description;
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

// Which keys of OptionKeys a run gives (on the command line, in a project,
// from an updater).
using GivenKeys = std::array<bool, OptionKeys.size()>;

// The version block's texts left out, made from the maker's own names:
// CompanyName the maker key, ProductName the product title, FileDescription
// the title followed by " アップデーター".
void DefaultVersionTexts(MakerOptions& options, const GivenKeys& given);

// The entry of OptionKeys for `key` ("maker-key"); nullptr for none.
const OptionKey* FindSettingKey(std::string_view key);

// "A.B.C.D", four numbers of at most five digits, each 0 to 65535; nullopt
// for anything else.
std::optional<std::array<uint16_t, 4>> ParseVersion(const std::string& text);

// The refusals of the values (not yet of the files they name): each
// "--option: reason".
std::vector<std::string> Refusals(const MakerOptions& options);

// Whether `text` holds a byte below 0x20 or DEL, which no value may.
bool HasControl(std::string_view text);

// Why a text is refused for the updater: invalid UTF-8, a control character, a character code
// page 932 cannot encode (named, with the character to use instead where there is an obvious
// one), longer in code page 932 than the record's MaxTextBytes; nullopt for a good text.
std::optional<std::string> TextProblem(const std::string& text);

// Why `name` (UTF-8) is refused as the value of the name field `field`: empty, the faults of a
// text but its length, a rule of identity/NameRules.h broken by its code page 932 form;
// nullopt for a good name.
std::optional<std::string> NameProblem(IdentityField field, const std::string& name);
