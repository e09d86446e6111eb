// The names' rules, each name as a record holds it (code page 932): what is
// refused and why, and the good names beside each refusal.
#include "identity/Cp932.h"
#include "identity/NameRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using F = IdentityField;
using N = NameFault;

struct NameCase {
    IdentityField field;
    std::string name; // code page 932
    NameFault fault;
};

const std::string Long255(255, 'n');
const std::string Long256(256, 'n');
// 255 double-byte characters: 510 bytes, one character within the limit.
std::string Kana(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "\x83\x5C"; // ソ, its second byte a backslash's
    return text;
}

const NameCase Cases[] = {
    // The file written into the game's directory.
    {F::PayloadFileName, "zq_scr2.mbl", N::None},
    {F::PayloadFileName, "data;v2 (1).bin", N::None},
    {F::PayloadFileName, "\x83\x5C\x83\x74\x83\x67.mbl", N::None}, // ソフト.mbl
    {F::PayloadFileName, "", N::Empty},
    {F::PayloadFileName, "a\tb", N::ControlCharacter},
    {F::PayloadFileName, "a\x7F", N::ControlCharacter},
    {F::PayloadFileName, "sub\\file.bin", N::PathSeparator},
    {F::PayloadFileName, "sub/file.bin", N::PathSeparator},
    {F::PayloadFileName, "..\\..\\windows\\escape.dll", N::PathSeparator},
    {F::PayloadFileName, "\\file.bin", N::PathSeparator},
    {F::PayloadFileName, "C:file.bin", N::ForbiddenCharacter},
    {F::PayloadFileName, "file.bin:stream", N::ForbiddenCharacter},
    {F::PayloadFileName, "a<b", N::ForbiddenCharacter},
    {F::PayloadFileName, "a>b", N::ForbiddenCharacter},
    {F::PayloadFileName, "a\"b", N::ForbiddenCharacter},
    {F::PayloadFileName, "a|b", N::ForbiddenCharacter},
    {F::PayloadFileName, "a?b", N::ForbiddenCharacter},
    {F::PayloadFileName, "a*b", N::ForbiddenCharacter},
    {F::PayloadFileName, ".", N::DotOrSpaceAtEnd},
    {F::PayloadFileName, "..", N::DotOrSpaceAtEnd},
    {F::PayloadFileName, "file.", N::DotOrSpaceAtEnd},
    {F::PayloadFileName, "file ", N::DotOrSpaceAtEnd},
    {F::PayloadFileName, ".hidden", N::None},
    {F::PayloadFileName, "CON", N::DeviceName},
    {F::PayloadFileName, "con", N::DeviceName},
    {F::PayloadFileName, "PRN.txt", N::DeviceName},
    {F::PayloadFileName, "aux.tar.gz", N::DeviceName},
    {F::PayloadFileName, "NUL", N::DeviceName},
    {F::PayloadFileName, "CON .txt", N::DeviceName},
    {F::PayloadFileName, "NUL  .dat", N::DeviceName},
    {F::PayloadFileName, "COM0", N::DeviceName},
    {F::PayloadFileName, "Com1.bin", N::DeviceName},
    {F::PayloadFileName, "COM9", N::DeviceName},
    {F::PayloadFileName, "LPT0", N::DeviceName},
    {F::PayloadFileName, "lpt9.x", N::DeviceName},
    {F::PayloadFileName, "CONIN$", N::DeviceName},
    {F::PayloadFileName, "conout$.log", N::DeviceName},
    {F::PayloadFileName, "CLOCK$", N::DeviceName},
    {F::PayloadFileName, "CONSOLE.bin", N::None},
    {F::PayloadFileName, "COM10", N::None},
    {F::PayloadFileName, "LPT", N::None},
    {F::PayloadFileName, "xCON", N::None},
    {F::PayloadFileName, " CON", N::None},
    // ｲ ｳ ｹ: the bytes of ² ³ ¹ in Latin-1, half-width katakana in code page 932.
    {F::PayloadFileName, "COM\xB2", N::None},
    {F::PayloadFileName, "LPT\xB9.txt", N::None},
    {F::PayloadFileName, "~upd", N::UpdaterTemporary},
    {F::PayloadFileName, "~upd1", N::UpdaterTemporary},
    {F::PayloadFileName, "~UPD3fA", N::UpdaterTemporary},
    {F::PayloadFileName, "zq_scr2.mbl.~upd", N::UpdaterTemporary},
    {F::PayloadFileName, "zq_scr2.mbl.~upd12", N::UpdaterTemporary},
    {F::PayloadFileName, "a.~UPD2", N::UpdaterTemporary},
    {F::PayloadFileName, "~updx", N::None},
    {F::PayloadFileName, "~upd1.bin", N::None},
    {F::PayloadFileName, "a.~upd1x", N::None},
    {F::PayloadFileName, "~1", N::None},
    {F::PayloadFileName, Long255, N::None},
    {F::PayloadFileName, Long256, N::TooLong},
    {F::PayloadFileName, Kana(255), N::None},
    {F::PayloadFileName, Kana(256), N::TooLong},
    // The product title: one registry key.
    {F::ProductTitle, "\x83\x4E\x83\x48\x83\x8B\x83\x8A\x83\x58", N::None}, // クォルリス
    {F::ProductTitle, "Kana\x83\x5C", N::None},
    {F::ProductTitle, "a\\b", N::Backslash},
    {F::ProductTitle, "", N::Empty},
    {F::ProductTitle, "a\nb", N::ControlCharacter},
    {F::ProductTitle, "CON", N::None},
    {F::ProductTitle, Long255, N::None},
    {F::ProductTitle, Long256, N::TooLong},
    {F::ProductTitle, Kana(256), N::TooLong},
    // The maker key: a path of keys under Software.
    {F::MakerKeyName, "Talvane", N::None},
    {F::MakerKeyName, "Kobo\\Soft", N::None},
    {F::MakerKeyName, "\\Kobo", N::EmptyKeyName},
    {F::MakerKeyName, "Kobo\\", N::EmptyKeyName},
    {F::MakerKeyName, "Kobo\\\\Soft", N::EmptyKeyName},
    {F::MakerKeyName, "\\", N::EmptyKeyName},
    {F::MakerKeyName, Long255 + "\\" + Long255, N::None},
    {F::MakerKeyName, "Kobo\\" + Long256, N::TooLong},
    {F::MakerKeyName, Long256, N::TooLong},
    // The value holding the game's directory.
    {F::InstallDirValueName, "GameDir", N::None},
    {F::InstallDirValueName, "Install\\Dir", N::None},
    {F::InstallDirValueName, std::string(16383, 'v'), N::None},
    {F::InstallDirValueName, std::string(16384, 'v'), N::TooLong},
    {F::InstallDirValueName, "a\rb", N::ControlCharacter},
    // The single-instance mutex.
    {F::InstanceMutexName, "QRV_SETUP", N::None},
    {F::InstanceMutexName, "Global\\MAKER_SETUP", N::None},
    {F::InstanceMutexName, "Local\\MAKER_SETUP", N::None},
    {F::InstanceMutexName, "Local\\\x83\x5C", N::None},
    {F::InstanceMutexName, "MAKER\\SETUP", N::MutexBackslash},
    {F::InstanceMutexName, "Global\\Local\\X", N::MutexBackslash},
    {F::InstanceMutexName, "Session\\1\\X", N::MutexBackslash},
    {F::InstanceMutexName, "Global\\", N::OnlyNamespace},
    {F::InstanceMutexName, "Local\\", N::OnlyNamespace},
    {F::InstanceMutexName, std::string(260, 'm'), N::None},
    {F::InstanceMutexName, std::string(261, 'm'), N::TooLong},
    // Code page 932, each character whole, in every name: a lone lead byte
    // at the end vanishes on its way to the system, one before a byte that
    // is no trail byte hides that byte from the rules above, and a code
    // that is no character comes back as another name.
    {F::PayloadFileName, "abc \x81", N::NotCodePage932},
    {F::PayloadFileName, "CON\x81", N::NotCodePage932},
    {F::PayloadFileName, "data\xFC", N::NotCodePage932},
    {F::PayloadFileName, "..\x81/escape.dll", N::NotCodePage932},
    {F::PayloadFileName, "a\x81\x1F", N::NotCodePage932},
    {F::PayloadFileName, "a\x81\x7F", N::NotCodePage932},
    {F::PayloadFileName, "a\x81\xFD", N::NotCodePage932},
    {F::PayloadFileName, "\x85\x40.dat", N::NotCodePage932}, // a row without characters
    {F::PayloadFileName, "\x81\xAD.dat", N::NotCodePage932}, // a gap in a row
    {F::PayloadFileName, "a\x80", N::NotCodePage932},
    {F::PayloadFileName, "a\xA0", N::NotCodePage932},
    {F::PayloadFileName, "a\xFD", N::NotCodePage932},
    {F::PayloadFileName, "a\xFF", N::NotCodePage932},
    {F::PayloadFileName, "\x81\x40.dat", N::None}, // the ideographic space
    {F::PayloadFileName, "\xF0\x40.dat", N::None}, // the user-defined area
    {F::PayloadFileName, "\xFC\x4B.dat", N::None}, // the last character
    {F::PayloadFileName, "\xB1\xDF", N::None},     // half-width katakana
    {F::ProductTitle, "Kana\x83", N::NotCodePage932},
    {F::MakerKeyName, "Kobo\\Soft\x81", N::NotCodePage932},
    {F::MakerKeyName, "Kobo\\\x81", N::NotCodePage932},
    {F::InstallDirValueName, "Game\xE0", N::NotCodePage932},
    {F::InstanceMutexName, "Global\\\x9F", N::NotCodePage932},
    {F::InstanceMutexName, "QRV_SETUP\x81", N::NotCodePage932},
    // The texts of the window have no rule here but code page 932's.
    {F::Caption, "", N::None},
    {F::Banner1, "..\\CON", N::None},
    {F::Caption, "x\x81", N::NotCodePage932},
    {F::CompletionMessage, "\x85\x40", N::NotCodePage932},
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << int(c.field) << " \"" << c.name.substr(0, 40) << "\"";
}

class NameRule : public testing::TestWithParam<NameCase> {};

TEST_P(NameRule, Holds) {
    const NameCase& c = GetParam();
    EXPECT_EQ(CheckName(c.field, c.name), c.fault);
    if (c.fault != NameFault::None) {
        EXPECT_FALSE(NameFaultReason(c.field, c.fault).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, NameRule, testing::ValuesIn(Cases));

// The superscript-digit devices (COM¹ LPT³ …) cannot be in a record at all:
// code page 932 has no code for those digits.
TEST(NameRule, SuperscriptDevicesHaveNoCodePage932Form) {
    for (const char* device : {"COM\u00B9", "COM\u00B2", "COM\u00B3", "LPT\u00B9", "LPT\u00B2",
                               "LPT\u00B3"})
        EXPECT_EQ(Utf8ToCp932(device).Error, Cp932Result::Fault::Unencodable) << device;
}

} // namespace
