// ReadGameDir against Wine's real registry, under the names of the program's
// identity. Each case builds the keys and the value it needs under
// HKEY_CURRENT_USER\Software\<MakerKeyName> and removes them.
#include "app/ReadGameDir.h"

#include "classlib/Exceptions.h"
#include "classlib/Texts.h"
#include "classlib/win32/WideText.h"
#include "identity/ProgramIdentity.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <optional>
#include <string>

namespace {

// Names other than the default product's: the lookup must take them from
// ProgramIdentity (set by Lookup), not from anywhere else.
constexpr char MakerKeyName[] = "Kobo";
constexpr char ProductTitle[] = "ソルティア";
constexpr char InstallDirValueName[] = "InstallPath";

const std::string MakerKey = std::string("Software\\") + MakerKeyName;
const std::string ProductKey = MakerKey + "\\" + ProductTitle;

// Security descriptors set on a key after it is filled in.
constexpr char ReadOnly[] = "D:P(A;;KR;;;WD)"; // everyone may read, no one write
constexpr char DenyAll[] = "D:P";              // an empty list: no access at all
constexpr char AllowAll[] = "D:(A;;KA;;;WD)";

// False when the key cannot be opened to change its access rights.
bool SetKeySecurity(const std::string& path, const char* sddl) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS)
        return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    bool done = ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1,
                                                                     &descriptor, nullptr);
    done = done && RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
    LocalFree(descriptor);
    RegCloseKey(key);
    return done;
}

// Removes a key tree, first giving back the access a case took away (the
// owner of a key may always change its access rights).
void DeleteKey(const std::string& path) {
    SetKeySecurity(path, AllowAll);
    SetKeySecurity(path + "\\" + ProductTitle, AllowAll);
    RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
}

bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The value as an installer writes it: through the ANSI call, its bytes in
// code page 932, or through the wide one, `data` then being UTF-16 bytes.
void SetValue(const std::string& keyPath, DWORD type, const std::string& data, bool wide = false) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const auto* bytes = reinterpret_cast<const BYTE*>(data.data());
    const auto size = static_cast<DWORD>(data.size());
    EXPECT_EQ(wide ? RegSetValueExW(key, Widen(InstallDirValueName).c_str(), 0, type, bytes, size)
                   : RegSetValueExA(key, InstallDirValueName, 0, type, bytes, size),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// What ReadGameDir left in GameDir, or the message it raised.
struct Result {
    std::optional<std::wstring> gameDir;
    std::optional<std::string> error;
};

Result Lookup() {
    ProgramIdentity[IdentityField::MakerKeyName] = MakerKeyName;
    ProgramIdentity[IdentityField::ProductTitle] = ProductTitle;
    ProgramIdentity[IdentityField::InstallDirValueName] = InstallDirValueName;
    GameDir.clear();
    try {
        ReadGameDir();
        return {GameDir, std::nullopt};
    } catch (const ERegistryException& e) {
        EXPECT_EQ(GameDir, L"") << "GameDir set despite the error";
        return {std::nullopt, e.Message};
    }
}

Result Text(const std::string& s) {
    return {Widen(s), std::nullopt};
}
Result Error(const char* text) {
    return {std::nullopt, Format(text, InstallDirValueName)};
}

const std::string LongPath = "C:\\" + std::string(400, 'a') + "\\" + std::string(300, 'b') + "\\";

// The UTF-16 bytes of `text`, its NUL included when `terminated`.
std::string Utf16Bytes(const std::wstring& text, bool terminated = true) {
    return std::string(reinterpret_cast<const char*>(text.c_str()),
                       (text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
}

struct ValueCase {
    const char* name;
    DWORD type;
    std::string data; // exactly the bytes stored, NULs included
    Result expected;
    bool wide = false; // stored through the wide call, `data` being UTF-16
};

const ValueCase ValueCases[] = {
    {"sz_with_separator", REG_SZ, std::string("C:\\Games\\X\\", 12), Text("C:\\Games\\X\\")},
    {"sz_without_separator", REG_SZ, std::string("C:\\Games\\X", 11), Text("C:\\Games\\X")},
    {"sz_no_terminating_nul", REG_SZ, "C:\\Games\\Y\\", Text("C:\\Games\\Y\\")},
    {"sz_nul_in_middle", REG_SZ, std::string("C:\\A\\\0C:\\B\\", 12), Text("C:\\A\\")},
    // ソ is 83 5C: its second byte is the separator's, and must stay its own.
    {"sz_ending_in_double_byte_5c", REG_SZ, std::string("C:\\ゲーム\\ソ", 13) + '\0',
     Text("C:\\ゲーム\\ソ")},
    {"sz_japanese_dir", REG_SZ, std::string("C:\\クォルリス\\") + '\0', Text("C:\\クォルリス\\")},
    {"sz_longer_than_max_path", REG_SZ, LongPath + '\0', Text(LongPath)},
    {"sz_empty_data", REG_SZ, "", Text("")},
    {"sz_only_nul", REG_SZ, std::string(1, '\0'), Text("")},
    {"expand_sz_unexpanded", REG_EXPAND_SZ, std::string("%WINDIR%\\Game\\") + '\0',
     Text("%WINDIR%\\Game\\")},
    {"expand_sz_empty_data", REG_EXPAND_SZ, "", Text("")},
    {"multi_sz", REG_MULTI_SZ, std::string("C:\\A\\\0C:\\B\\\0\0", 13),
     Error(Texts::RegistryInvalidType)},
    {"dword", REG_DWORD, std::string("\x01\x00\x00\x00", 4), Error(Texts::RegistryInvalidType)},
    {"dword_empty_data", REG_DWORD, "", Text("")},
    {"qword", REG_QWORD, std::string(8, '\x01'), Error(Texts::RegistryInvalidType)},
    {"binary", REG_BINARY, "C:\\Games\\", Error(Texts::RegistryInvalidType)},
    {"binary_empty_data", REG_BINARY, "", Text("")},
    {"none", REG_NONE, "C:\\", Error(Texts::RegistryInvalidType)},
    {"none_empty_data", REG_NONE, "", Text("")},
    // Directories that code page 932 cannot name are read exactly, never as
    // a best fit ("Zoe") or with "?".
    {"unicode_latin_diaeresis", REG_SZ, Utf16Bytes(L"C:\\Games\\Zoë\\"),
     {L"C:\\Games\\Zoë\\", std::nullopt}, true},
    {"unicode_polish", REG_SZ, Utf16Bytes(L"C:\\Łódź\\"), {L"C:\\Łódź\\", std::nullopt}, true},
    {"unicode_chinese", REG_SZ, Utf16Bytes(L"C:\\游戏\\"), {L"C:\\游戏\\", std::nullopt}, true},
    {"unicode_korean", REG_SZ, Utf16Bytes(L"C:\\게임\\"), {L"C:\\게임\\", std::nullopt}, true},
    {"unicode_emoji", REG_SZ, Utf16Bytes(L"C:\\🎮\\"), {L"C:\\🎮\\", std::nullopt}, true},
    {"unicode_no_terminating_nul", REG_SZ, Utf16Bytes(L"C:\\Zoë", false),
     {L"C:\\Zoë", std::nullopt}, true},
    // An odd last byte is half a unit: no character.
    {"unicode_odd_byte_count", REG_SZ, Utf16Bytes(L"C:\\Zoë", false) + 'x',
     {L"C:\\Zoë", std::nullopt}, true},
};

class RegistryValue : public testing::TestWithParam<ValueCase> {
protected:
    void SetUp() override { DeleteKey(MakerKey); }
    void TearDown() override { DeleteKey(MakerKey); }
};

TEST_P(RegistryValue, IsReadByTheRules) {
    const ValueCase& c = GetParam();
    SetValue(ProductKey, c.type, c.data, c.wide);
    const Result got = Lookup();
    EXPECT_EQ(got.gameDir, c.expected.gameDir);
    EXPECT_EQ(got.error, c.expected.error);
}

INSTANTIATE_TEST_SUITE_P(ReadGameDir, RegistryValue, testing::ValuesIn(ValueCases),
                         [](const testing::TestParamInfo<ValueCase>& tested) {
                             return std::string(tested.param.name);
                         });

class RegistryKeys : public testing::Test {
protected:
    void SetUp() override { DeleteKey(MakerKey); }
    void TearDown() override {
        DeleteKey(MakerKey);
        DeleteKey(ProductTitle);
    }
};

TEST_F(RegistryKeys, MissingMakerKeyGivesEmptyAndIsCreatedEmpty) {
    const Result got = Lookup();
    EXPECT_EQ(got.gameDir, L"");
    ASSERT_TRUE(KeyExists(MakerKey));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, MakerKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD subkeys = 1, values = 1;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(key);
    EXPECT_EQ(subkeys, 0u);
    EXPECT_EQ(values, 0u);
}

TEST_F(RegistryKeys, MissingProductKeyGivesEmpty) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, MakerKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    RegCloseKey(key);
    EXPECT_EQ(Lookup().gameDir, L"");
}

TEST_F(RegistryKeys, MissingValueGivesEmpty) {
    SetValue(ProductKey, REG_SZ, std::string("C:\\x\\", 6));
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_CURRENT_USER, ProductKey.c_str(), 0, KEY_ALL_ACCESS, &key);
    RegDeleteValueA(key, InstallDirValueName);
    RegCloseKey(key);
    EXPECT_EQ(Lookup().gameDir, L"");
}

// The installer's record is often readable but not writable by the user;
// the lookup only reads, so it must still find it.
TEST_F(RegistryKeys, ReadOnlyProductKeyIsRead) {
    SetValue(ProductKey, REG_SZ, std::string("C:\\Games\\X\\", 12));
    ASSERT_TRUE(SetKeySecurity(ProductKey, ReadOnly));
    HKEY key = nullptr;
    ASSERT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, ProductKey.c_str(), 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS)
        << "the registry ignores the security descriptor; the case proves nothing";
    EXPECT_EQ(Lookup().gameDir, L"C:\\Games\\X\\");
}

TEST_F(RegistryKeys, ReadOnlyMakerKeyIsRead) {
    SetValue(ProductKey, REG_SZ, std::string("C:\\Games\\X\\", 12));
    ASSERT_TRUE(SetKeySecurity(MakerKey, ReadOnly));
    EXPECT_EQ(Lookup().gameDir, L"C:\\Games\\X\\");
}

TEST_F(RegistryKeys, UnreadableProductKeyGivesEmpty) {
    SetValue(ProductKey, REG_SZ, std::string("C:\\Games\\X\\", 12));
    ASSERT_TRUE(SetKeySecurity(ProductKey, DenyAll));
    EXPECT_EQ(Lookup().gameDir, L"");
}

// A maker key that can be neither opened nor created leaves nothing to read
// from; a key of the product's name directly under HKEY_CURRENT_USER is not
// the installer's record and must not be taken instead.
TEST_F(RegistryKeys, UnopenableMakerKeyGivesEmpty) {
    SetValue(ProductKey, REG_SZ, std::string("C:\\Games\\X\\", 12));
    SetValue(ProductTitle, REG_SZ, std::string("C:\\Wrong\\", 10));
    ASSERT_TRUE(SetKeySecurity(MakerKey, DenyAll));
    EXPECT_EQ(Lookup().gameDir, L"");
}

} // namespace
