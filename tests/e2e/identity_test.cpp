// The updater's identity is data. An updater whose IDENTITY record is
// another product's reads that product's install record, writes its file,
// holds its mutex and shows its texts, and never the default product's; an
// updater whose record is damaged or missing, or names what no product can
// mean, shows the error box and ends with 2 before it has created a
// registry key or a file.
//
// The suite runs against each updater it applies to:
//
//   identity_test --exe=update.exe --content=CONTENT
//       the default build: a copy of it gets the other product's record
//       written in (OwnIdentity), or a damaged one (Damaged*, BadName*),
//       and its own record is the default one (DefaultIdentity);
//   identity_test --exe=CUSTOM.exe --default-exe=update.exe --content=CONTENT
//       --maker-key=K --product-title=T --dir-value=V --file-name=F --mutex=M
//       an updater made with an identity of its own (scripts/build-updater):
//       OwnIdentity on a copy of it, which must carry exactly those names.
//
// CONTENT is the file the program's payload was packed from. The names
// arrive in the ANSI code page (932), as Wine hands the command line to a
// narrow main.
#include "identity/IdentityRecord.h"
#include "identity/NameRules.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/InstallFixtures.h"
#include "tests/e2e/UpdaterTexts.h"
#include "tests/e2e/UpdaterWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace e2e;

std::string ExePath;
std::string DefaultExePath; // empty: ExePath is the default build
std::string ContentPath;
// The names a made updater must carry (--maker-key= …); empty for the default build.
std::string MadeNames[5];
constexpr IdentityField NameFields[5] = {
    IdentityField::MakerKeyName, IdentityField::ProductTitle, IdentityField::InstallDirValueName,
    IdentityField::PayloadFileName, IdentityField::InstanceMutexName};

constexpr char DefaultMutexName[] = "QRV_SETUP";

bool IsDefaultBuild() {
    return DefaultExePath.empty();
}

const std::string& DefaultExe() {
    return IsDefaultBuild() ? ExePath : DefaultExePath;
}

// Another product, with every name and text its own. Its maker key is two
// keys deep, its title ends in ソ (0x83 0x5C), and its fifth banner line is
// empty; its fourth is the default one, so that its pixels must match.
const Identity& OtherProduct() {
    static const Identity identity = [] {
        Identity other;
        other[IdentityField::ProductTitle] = "ミストソ";
        other[IdentityField::MakerKeyName] = "Kobo\\Ichi";
        other[IdentityField::InstallDirValueName] = "InstallPath";
        other[IdentityField::PayloadFileName] = "データ2.dat";
        other[IdentityField::InstanceMutexName] = "Local\\MIST_UPDATE";
        other[IdentityField::Caption] = "ミストソ 更新";
        other[IdentityField::StartButton] = "更新する";
        other[IdentityField::ExitButton] = "やめる";
        other[IdentityField::Banner1] = "『ミストソ』の新しいデータです。";
        other[IdentityField::Banner2] = "追加のステージを収録しました。";
        other[IdentityField::Banner3] = "Version 2";
        other[IdentityField::Banner4] = "本プログラムは製品の不具合を修正するものです。";
        other[IdentityField::Banner5] = "";
        other[IdentityField::NotInstalledMessage] = "ミストソが見つかりません。";
        other[IdentityField::NotInstalledCaption] = "未導入";
        other[IdentityField::CompletionMessage] = "更新が終わりました";
        return other;
    }();
    return identity;
}

BOOL CALLBACK TakeFirstLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
    *reinterpret_cast<WORD*>(param) = language;
    return FALSE;
}

// The RCDATA resource IDENTITY of the program at `exePath` and its language;
// false when it has none.
bool ReadIdentityResource(const std::string& exePath, std::string& record, WORD& language) {
    HMODULE module = LoadLibraryExA(exePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return false;
    const auto type = reinterpret_cast<LPCSTR>(RT_RCDATA);
    EnumResourceLanguagesA(module, type, IdentityResourceName, TakeFirstLanguage,
                           reinterpret_cast<LONG_PTR>(&language));
    bool found = false;
    if (HRSRC info = FindResourceExA(module, type, IdentityResourceName, language)) {
        const auto* data = static_cast<const char*>(LockResource(LoadResource(module, info)));
        record.assign(data, SizeofResource(module, info));
        found = true;
    }
    FreeLibrary(module);
    return found;
}

// Replaces the IDENTITY resource of the program at `exePath` by `record`, in
// the language it has; false on failure.
bool WriteIdentityResource(const std::string& exePath, const std::string& record) {
    std::string old;
    WORD language = 0;
    if (!ReadIdentityResource(exePath, old, language)) return false;
    HANDLE update = BeginUpdateResourceA(exePath.c_str(), FALSE);
    if (update == nullptr) return false;
    const bool written =
        UpdateResourceA(update, reinterpret_cast<LPCSTR>(RT_RCDATA), IdentityResourceName, language,
                        const_cast<char*>(record.data()), static_cast<DWORD>(record.size())) != 0;
    return EndUpdateResourceA(update, written ? FALSE : TRUE) != 0 && written;
}

// A resource's type or name: a number or a string.
struct ResourceId {
    ULONG_PTR number = 0;
    std::string text;

    explicit ResourceId(LPCSTR id) {
        if (IS_INTRESOURCE(id))
            number = reinterpret_cast<ULONG_PTR>(id);
        else
            text = id;
    }
    LPCSTR Get() const { return text.empty() ? MAKEINTRESOURCEA(number) : text.c_str(); }
};

struct Resource {
    ResourceId type;
    ResourceId name;
    WORD language;
    std::string data;
};

BOOL CALLBACK AddLanguage(HMODULE module, LPCSTR type, LPCSTR name, WORD language, LONG_PTR param) {
    HRSRC info = FindResourceExA(module, type, name, language);
    if (info == nullptr) return FALSE;
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, info)));
    reinterpret_cast<std::vector<Resource>*>(param)->push_back(
        {ResourceId(type), ResourceId(name), language,
         std::string(data, SizeofResource(module, info))});
    return TRUE;
}

BOOL CALLBACK AddName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
    return EnumResourceLanguagesA(module, type, name, AddLanguage, param);
}

BOOL CALLBACK AddType(HMODULE module, LPSTR type, LONG_PTR param) {
    return EnumResourceNamesA(module, type, AddName, param);
}

// Removes the IDENTITY resource of the program at `exePath`. Wine's
// UpdateResource keeps a resource it is asked to remove, so the program's
// resources are written anew without it. False on failure.
bool RemoveIdentityResource(const std::string& exePath) {
    std::vector<Resource> resources;
    HMODULE module = LoadLibraryExA(exePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return false;
    const bool listed =
        EnumResourceTypesA(module, AddType, reinterpret_cast<LONG_PTR>(&resources)) != 0;
    FreeLibrary(module);
    if (!listed) return false;
    HANDLE update = BeginUpdateResourceA(exePath.c_str(), TRUE);
    if (update == nullptr) return false;
    bool written = true;
    for (Resource& r : resources) {
        if (r.type.Get() == MAKEINTRESOURCEA(10) && r.name.text == IdentityResourceName) continue;
        written = written && UpdateResourceA(update, r.type.Get(), r.name.Get(), r.language,
                                             r.data.data(), static_cast<DWORD>(r.data.size()));
    }
    return EndUpdateResourceA(update, written ? FALSE : TRUE) != 0 && written;
}

// The record `identity` as bytes, whatever its names: the writer would
// refuse the ones the bad-name cases need.
std::string RawRecord(const Identity& identity) {
    std::string record(IdentitySignature, sizeof IdentitySignature);
    const auto put16 = [&record](size_t value) {
        record += static_cast<char>(value & 0xFF);
        record += static_cast<char>(value >> 8);
    };
    put16(IdentityVersion);
    put16(IdentityFieldCount);
    for (const AnsiString& field : identity.Fields) {
        put16(field.size());
        record += field;
    }
    return record;
}

// The record of the program at `exePath`; nullopt when it has none or it
// does not parse.
std::optional<Identity> RecordOf(const std::string& exePath) {
    std::string record;
    WORD language = 0;
    if (!ReadIdentityResource(exePath, record, language)) return std::nullopt;
    try {
        return ParseIdentity(record.data(), record.size());
    } catch (const EIdentityError&) {
        return std::nullopt;
    }
}

// The install record of the product `identity` names: `dir` under its own names.
bool SetRecordOf(const Identity& identity, const std::string& dir) {
    const std::string path = "Software\\" + identity[IdentityField::MakerKeyName] + "\\" +
                             identity[IdentityField::ProductTitle];
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG status =
        RegSetValueExA(key, identity[IdentityField::InstallDirValueName].c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(dir.c_str()), static_cast<DWORD>(dir.size() + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool MutexExists(const char* name) {
    return static_cast<bool>(Handle(OpenMutexA(SYNCHRONIZE, FALSE, name)));
}

// Each test works in a directory of its own, with a copy of the updater
// under test in its bin folder. The copy keeps the name update.exe, so its
// error box has the default's caption.
class IdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ExePath.empty()) << "no --exe given";
        ASSERT_TRUE(ReadFileBytes(ContentPath, content_)) << "--content: " << ContentPath;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '.';
        dir_ = "C:\\identity\\" + name;
        ASSERT_TRUE(RemoveTree(dir_)) << dir_;
        ASSERT_TRUE(MakeDirectories(dir_ + "\\bin"));
        ASSERT_TRUE(RemoveInstallRecord());
        exe_ = dir_ + "\\bin\\update.exe";
        ASSERT_TRUE(CopyFileA(ExePath.c_str(), exe_.c_str(), TRUE)) << GetLastError();
    }

    Process Start(const std::string& exe) {
        Process process = Process::Start(exe, dir_);
        EXPECT_TRUE(process.Started()) << process.Error();
        return process;
    }

    std::string content_;
    std::string dir_;
    std::string exe_;
};

// --- The default record ------------------------------------------------------------

// The record the build puts into update.exe holds the default product's names
// and the texts its window has always shown, in code page 932, with the
// title in place in the first banner line.
TEST(DefaultIdentity, HoldsTheDefaultProductInCodePage932) {
    std::string record;
    WORD language = 0;
    ASSERT_TRUE(ReadIdentityResource(ExePath, record, language)) << ExePath;
    EXPECT_EQ(language, MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    const Identity identity = ParseIdentity(record.data(), record.size());
    const std::pair<IdentityField, const char*> expected[] = {
        {IdentityField::ProductTitle, "クォルリス"},
        {IdentityField::MakerKeyName, "Talvane"},
        {IdentityField::InstallDirValueName, "GameDir"},
        {IdentityField::PayloadFileName, "zq_scr2.mbl"},
        {IdentityField::InstanceMutexName, "QRV_SETUP"},
        {IdentityField::Caption, "アップデーター"},
        {IdentityField::StartButton, "アップデート開始"},
        {IdentityField::ExitButton, "終了"},
        {IdentityField::Banner1,
         "『クォルリス』をお買い求めいただき、まことにありがとうございます。"},
        {IdentityField::Banner2, "このたびは、製品の不具合により、お客様各位に多大なご迷惑を"},
        {IdentityField::Banner3, "おかけしましたこと、深くお詫び申し上げます。"},
        {IdentityField::Banner4, "本プログラムは製品の不具合を修正するものです。"},
        {IdentityField::Banner5, "[アップデート開始] ボタンで自動的にアップデートを開始します。"},
        {IdentityField::NotInstalledMessage, "ゲーム本体が正常にインストールされていません。"},
        {IdentityField::NotInstalledCaption, "中止"},
        {IdentityField::CompletionMessage, "アップデート完了しました"},
    };
    for (const auto& [field, text] : expected)
        EXPECT_EQ(identity[field], text) << "field " << static_cast<int>(field);
    // The title's bytes spelt out: ク ォ ル リ ス.
    EXPECT_EQ(identity[IdentityField::ProductTitle], "\x83\x4E\x83\x48\x83\x8B\x83\x8A\x83\x58");
}

// --- Its own identity -----------------------------------------------------------
//
// The updater under test with an identity other than the default one: the
// default build's copy with the other product's record, or a made updater.
// The default product's install record is set up as a decoy beside its own.

class OwnIdentity : public IdentityTest {
protected:
    void SetUp() override {
        IdentityTest::SetUp();
        if (HasFatalFailure()) return;
        if (IsDefaultBuild()) {
            const std::vector<uint8_t> bytes = SerializeIdentity(OtherProduct());
            ASSERT_TRUE(WriteIdentityResource(exe_, std::string(bytes.begin(), bytes.end())));
        }
        const std::optional<Identity> own = RecordOf(exe_);
        ASSERT_TRUE(own) << exe_ << ": no record that parses";
        own_ = *own;
        const std::optional<Identity> standard = RecordOf(DefaultExe());
        ASSERT_TRUE(standard) << DefaultExe();
        default_ = *standard;
    }

    const std::string& Own(IdentityField field) const { return own_[field]; }
    const std::string& Default(IdentityField field) const { return default_[field]; }

    Identity own_;
    Identity default_;
};

// A made updater carries exactly the names it was made with, and none is
// the default product's.
TEST_F(OwnIdentity, CarriesItsOwnNames) {
    for (size_t i = 0; i < std::size(NameFields); ++i) {
        const IdentityField field = NameFields[i];
        const std::string& expected = IsDefaultBuild() ? OtherProduct()[field] : MadeNames[i];
        EXPECT_EQ(Own(field), expected) << "field " << static_cast<int>(field);
        EXPECT_NE(Own(field), Default(field)) << "field " << static_cast<int>(field);
    }
}

TEST_F(OwnIdentity, ReadsItsKeyWritesItsFileAndHoldsItsMutex) {
    const std::string own = dir_ + "\\own";
    const std::string decoy = dir_ + "\\decoy";
    ASSERT_TRUE(MakeDirectories(own));
    ASSERT_TRUE(MakeDirectories(decoy));
    ASSERT_TRUE(SetRecordOf(own_, own + "\\"));
    // The default product's record: read by mistake, the update would land
    // in the decoy directory.
    ASSERT_TRUE(SetRecordOf(default_, decoy + "\\"));

    Process updater = Start(exe_);
    HWND form = WaitForWindow(updater, Own(IdentityField::Caption).c_str());
    ASSERT_NE(form, nullptr) << "no window captioned with its own caption";
    if (Own(IdentityField::Caption) != Default(IdentityField::Caption)) {
        EXPECT_TRUE(TopLevelWindows(updater.Id(), Default(IdentityField::Caption).c_str()).empty());
    }
    HWND start = FindButton(form, Own(IdentityField::StartButton).c_str());
    ASSERT_NE(start, nullptr) << "no start button with its own caption";
    EXPECT_NE(FindButton(form, Own(IdentityField::ExitButton).c_str()), nullptr);
    EXPECT_TRUE(MutexExists(Own(IdentityField::InstanceMutexName).c_str()));
    EXPECT_FALSE(MutexExists(Default(IdentityField::InstanceMutexName).c_str()));

    Click(start);
    HWND done = WaitForWindow(updater, CompletionCaption, DialogClass);
    ASSERT_NE(done, nullptr) << "no completion dialog";
    EXPECT_EQ(DialogText(done), Own(IdentityField::CompletionMessage));
    ASSERT_TRUE(PressOk(done));
    EXPECT_EQ(updater.ExitCode(), 0);

    const std::string target = own + "\\" + Own(IdentityField::PayloadFileName);
    std::string written;
    ASSERT_TRUE(ReadFileBytes(target, written)) << "nothing at " << target;
    EXPECT_TRUE(written == content_) << "the file differs from the content";
    EXPECT_EQ(ListDirectory(own), std::vector<std::string>{Own(IdentityField::PayloadFileName)});
    EXPECT_TRUE(ListDirectory(decoy).empty()) << "the default product's record was used";
}

// Its own mutex stops a second copy of it, and only of it: it runs beside
// the default updater, started before it or after it.
TEST_F(OwnIdentity, ItsMutexStopsOnlyItsOwnSecondCopy) {
    ASSERT_TRUE(SetRecordOf(own_, dir_ + "\\"));
    ASSERT_TRUE(SetRecordOf(default_, dir_ + "\\"));
    const char* const defaultCaption = Default(IdentityField::Caption).c_str();
    Process before = Start(DefaultExe());
    HWND beforeForm = WaitForWindow(before, defaultCaption);
    ASSERT_NE(beforeForm, nullptr);

    Process first = Start(exe_);
    HWND form = WaitForWindow(first, Own(IdentityField::Caption).c_str());
    ASSERT_NE(form, nullptr) << "stopped by the default updater's mutex";
    Process second = Start(exe_);
    EXPECT_EQ(second.ExitCode(), 1);
    Process after = Start(DefaultExe());
    EXPECT_EQ(after.ExitCode(), 1) << "the default updater's own mutex no longer stops it";
    CloseByFrame(beforeForm);
    EXPECT_EQ(before.ExitCode(), 0);

    Process standard = Start(DefaultExe());
    HWND standardForm = WaitForWindow(standard, defaultCaption);
    ASSERT_NE(standardForm, nullptr) << "the default updater was stopped by the other mutex";
    CloseByFrame(standardForm);
    EXPECT_EQ(standard.ExitCode(), 0);

    CloseByFrame(form);
    EXPECT_EQ(first.ExitCode(), 0);
    EXPECT_EQ(ListDirectory(dir_), std::vector<std::string>{"bin"});
}

// With only the default product installed, it is not installed: its own
// box, and the lookup creates its own maker key, not the default one's.
TEST_F(OwnIdentity, ShowsItsNotInstalledBoxAndCreatesOnlyItsMakerKey) {
    const std::string decoy = dir_ + "\\decoy";
    ASSERT_TRUE(MakeDirectories(decoy));
    ASSERT_TRUE(SetRecordOf(default_, decoy + "\\"));
    Process updater = Start(exe_);
    HWND box = WaitForWindow(updater, Own(IdentityField::NotInstalledCaption).c_str(), DialogClass);
    ASSERT_NE(box, nullptr) << "no not-installed box with its own caption";
    EXPECT_EQ(DialogText(box), Own(IdentityField::NotInstalledMessage));
    ASSERT_TRUE(PressOk(box));
    EXPECT_EQ(updater.ExitCode(), 0);
    EXPECT_TRUE(KeyExists(("Software\\" + Own(IdentityField::MakerKeyName)).c_str()));
    EXPECT_EQ(ListDirectory(dir_), (std::vector<std::string>{"bin", "decoy"}));
    EXPECT_TRUE(ListDirectory(decoy).empty());
}

// It and the default updater paint the same gradient, and text only in the
// bands of the lines: a line with another text differs, a line with the
// same text does not, and an empty line is no text at all. One after the
// other: both windows are centred on the screen, and the banner is read
// from the screen.
TEST_F(OwnIdentity, PaintsItsBannerLines) {
    ASSERT_TRUE(SetRecordOf(own_, dir_ + "\\"));
    ASSERT_TRUE(SetRecordOf(default_, dir_ + "\\"));
    const std::pair<std::string, std::string> runs[2] = {
        {exe_, Own(IdentityField::Caption)}, {DefaultExe(), Default(IdentityField::Caption)}};
    Image banners[2];
    for (int i = 0; i < 2; ++i) {
        Process updater = Start(runs[i].first);
        HWND form = WaitForWindow(updater, runs[i].second.c_str());
        ASSERT_NE(form, nullptr) << runs[i].first;
        banners[i] = ReadBanner(form);
        CloseByFrame(form);
        EXPECT_EQ(updater.ExitCode(), 0);
        ASSERT_EQ(banners[i].pixels.size(),
                  static_cast<size_t>(BannerImageWidth * BannerImageHeight))
            << runs[i].first << ": banner not painted";
    }

    int different[BannerLineCount] = {}, white[BannerLineCount] = {}, differentOutside = 0;
    for (int y = 0; y < BannerImageHeight; ++y)
        for (int x = 0; x < BannerImageWidth; ++x) {
            const int line = BannerLineAt(y);
            const bool differs = banners[0].At(x, y) != banners[1].At(x, y);
            if (line < 0) {
                differentOutside += differs;
                continue;
            }
            different[line] += differs;
            white[line] += banners[0].At(x, y) == 0xFFFFFFu;
        }
    EXPECT_EQ(differentOutside, 0) << "text outside the lines' bands";
    for (int line = 0; line < BannerLineCount; ++line) {
        const IdentityField field = BannerLines[line].Field;
        if (Own(field) != Default(field)) {
            EXPECT_GT(different[line], 50) << "line " << line + 1 << " shows the default text";
        } else {
            EXPECT_EQ(different[line], 0) << "line " << line + 1 << " is not the same text";
        }
        if (Own(field).empty()) {
            EXPECT_EQ(white[line], 0) << "the empty line " << line + 1 << " shows text";
        } else {
            EXPECT_GT(white[line], 20) << "line " << line + 1 << " shows no text";
        }
    }
}

// A screen reader gets the banner: the banner's window carries its lines as
// its text, one to a line in the order shown; an empty line (this product's
// fifth) is left out. The default updater's carries its own.
TEST_F(OwnIdentity, GivesItsBannerLinesToAScreenReader) {
    ASSERT_TRUE(SetRecordOf(own_, dir_ + "\\"));
    ASSERT_TRUE(SetRecordOf(default_, dir_ + "\\"));
    const auto reading = [](const Identity& identity) {
        std::string text;
        for (const BannerLine& line : BannerLines) {
            if (identity[line.Field].empty()) continue;
            text += (text.empty() ? "" : "\r\n") + identity[line.Field];
        }
        return text;
    };
    const std::pair<std::string, const Identity*> runs[2] = {{exe_, &own_},
                                                             {DefaultExe(), &default_}};
    for (const auto& [exe, identity] : runs) {
        Process updater = Start(exe);
        HWND form = WaitForWindow(updater, (*identity)[IdentityField::Caption].c_str());
        ASSERT_NE(form, nullptr) << exe;
        std::vector<std::string> texts;
        for (HWND child : Children(form))
            if (ClassOf(child) == "TImage") texts.push_back(TextOf(child));
        EXPECT_EQ(texts, std::vector<std::string>{reading(*identity)}) << exe;
        CloseByFrame(form);
        EXPECT_EQ(updater.ExitCode(), 0);
    }
}

// --- Damaged, missing, or naming what no product can mean ---------------------------

size_t GetU16(const std::string& r, size_t at) {
    return static_cast<uint8_t>(r[at]) | static_cast<size_t>(static_cast<uint8_t>(r[at + 1])) << 8;
}

void PutU16(std::string& r, size_t at, size_t value) {
    r[at] = static_cast<char>(value & 0xFF);
    r[at + 1] = static_cast<char>(value >> 8);
}

// Offset of the length of `field` in the record `r`.
size_t FieldAt(const std::string& r, IdentityField field) {
    size_t at = IdentityHeaderSize;
    for (size_t i = 0; i < size_t(field); ++i)
        at += 2 + GetU16(r, at);
    return at;
}

// Runs the copy, whose record the test has replaced or removed: the error
// box naming `message`, exit 2, no window, mutex or file, and no maker key
// unless the test made one (`installed`).
void ExpectRefusedBeforeAnything(Process updater, const std::string& message,
                                 const std::string& dir, bool installed) {
    HWND error = WaitForWindow(updater, ErrorCaption, DialogClass);
    ASSERT_NE(error, nullptr) << "no error box";
    EXPECT_EQ(DialogText(error), message);
    EXPECT_TRUE(DialogHasIcon(error));
    EXPECT_TRUE(TopLevelWindows(updater.Id(), FormCaption).empty());
    EXPECT_FALSE(MutexExists(DefaultMutexName));
    ASSERT_TRUE(PressOk(error));
    EXPECT_EQ(updater.ExitCode(), 2);
    if (!installed) {
        EXPECT_FALSE(KeyExists(MakerKeyPath)) << "the lookup ran: it created the maker key";
    }
    EXPECT_EQ(ListDirectory(dir + "\\bin"), std::vector<std::string>{"update.exe"});
}

// Puts `value` in place of `field` in the record `r`, with its length.
void SetField(std::string& r, IdentityField field, const std::string& value) {
    const size_t at = FieldAt(r, field);
    r.replace(at + 2, GetU16(r, at), value);
    PutU16(r, at, value.size());
}

// A text of `bytes` bytes of code page 932: the double-byte `character`
// over and over, and an x where the count is odd.
std::string TextOf(size_t bytes, const char* character = "完") {
    std::string text;
    for (size_t i = 0; i < bytes / 2; ++i) text += character;
    return bytes % 2 ? text + "x" : text;
}

struct DamageCase {
    const char* label;
    // Changes the default record; unset: the resource is removed.
    std::function<void(std::string&)> damage;
};

const DamageCase DamageCases[] = {
    {"Missing", nullptr},
    {"HeaderOnly", [](std::string& r) { r.resize(IdentityHeaderSize); }},
    {"TruncatedInTheHeader", [](std::string& r) { r.resize(6); }},
    {"TruncatedInALength", [](std::string& r) { r.resize(IdentityHeaderSize + 1); }},
    {"TruncatedInAName",
     [](std::string& r) { r.resize(FieldAt(r, IdentityField::PayloadFileName) + 4); }},
    {"LastByteMissing", [](std::string& r) { r.pop_back(); }},
    {"LengthPastTheEnd",
     [](std::string& r) { PutU16(r, FieldAt(r, IdentityField::CompletionMessage), 0x7FFF); }},
    {"TrailingBytes", [](std::string& r) { r += "UPID"; }},
    {"EmptyMakerKeyName",
     [](std::string& r) {
         const size_t at = FieldAt(r, IdentityField::MakerKeyName);
         r.erase(at + 2, GetU16(r, at));
         PutU16(r, at, 0);
     }},
    {"WrongSignature", [](std::string& r) { r[0] = 'X'; }},
    {"WrongVersion", [](std::string& r) { PutU16(r, 4, 2); }},
    {"WrongCount", [](std::string& r) { PutU16(r, 6, IdentityFieldCount - 1); }},
    {"ZeroByteInTheMutexName",
     [](std::string& r) { r[FieldAt(r, IdentityField::InstanceMutexName) + 3] = '\0'; }},
    // One byte past the one limit of a text, which mkupdater holds to as well.
    {"CompletionTextPastTheLimit",
     [](std::string& r) { SetField(r, IdentityField::CompletionMessage, TextOf(MaxTextBytes + 1)); }},
    {"CompletionTextOf32768Bytes",
     [](std::string& r) { SetField(r, IdentityField::CompletionMessage, TextOf(32768)); }},
    {"CaptionEndingInALeadByte",
     [](std::string& r) { SetField(r, IdentityField::Caption, "Update\x81"); }},
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.label;
}

class DamagedIdentityTest : public IdentityTest,
                            public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedIdentityTest, ErrorBoxExitTwoAndNothingCreated) {
    const DamageCase& c = GetParam();
    std::string record;
    WORD language = 0;
    ASSERT_TRUE(ReadIdentityResource(exe_, record, language));
    ASSERT_NO_THROW(ParseIdentity(record.data(), record.size())) << "the default record";
    if (c.damage) {
        c.damage(record);
        ASSERT_TRUE(WriteIdentityResource(exe_, record));
    } else {
        ASSERT_TRUE(RemoveIdentityResource(exe_));
        ASSERT_FALSE(ReadIdentityResource(exe_, record, language)) << "not removed";
    }
    ExpectRefusedBeforeAnything(Start(exe_),
                                c.damage ? EIdentityError().Message + "."
                                         : std::string("IDENTITY リソースが見つかりません."),
                                dir_, false);
    EXPECT_EQ(ListDirectory(dir_), std::vector<std::string>{"bin"}) << "a file was written";
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedIdentityTest, ::testing::ValuesIn(DamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& tested) {
                             return std::string(tested.param.label);
                         });

// Every text at the limit of a text, as the record holds it: the window
// opens with them, the completion box shows its text whole, and the update
// ends as any other.
TEST_F(IdentityTest, EveryTextAtTheLimitIsShown) {
    std::optional<Identity> identity = RecordOf(exe_);
    ASSERT_TRUE(identity);
    for (size_t field = 0; field < IdentityFieldCount; ++field)
        if (!IsNameField(IdentityField(field))) identity->Fields[field] = TextOf(MaxTextBytes);
    (*identity)[IdentityField::StartButton] = TextOf(MaxTextBytes, "始");
    (*identity)[IdentityField::ExitButton] = TextOf(MaxTextBytes, "終");
    const std::vector<uint8_t> record = SerializeIdentity(*identity);
    ASSERT_TRUE(WriteIdentityResource(exe_, std::string(record.begin(), record.end())));
    const std::string game = dir_ + "\\game";
    ASSERT_TRUE(MakeDirectories(game));
    ASSERT_TRUE(SetGameDir(game + "\\"));

    Process updater = Start(exe_);
    HWND form = WaitForWindow(updater, TextOf(MaxTextBytes).c_str());
    ASSERT_NE(form, nullptr) << "no window captioned with the long caption";
    EXPECT_NE(FindButton(form, TextOf(MaxTextBytes, "終").c_str()), nullptr);
    HWND start = FindButton(form, TextOf(MaxTextBytes, "始").c_str());
    ASSERT_NE(start, nullptr);
    Click(start);
    HWND done = WaitForWindow(updater, CompletionCaption, DialogClass);
    ASSERT_NE(done, nullptr) << "no completion box";
    EXPECT_EQ(DialogText(done), TextOf(MaxTextBytes));
    ASSERT_TRUE(PressOk(done));
    EXPECT_EQ(updater.ExitCode(), 0);
    std::string written;
    ASSERT_TRUE(ReadFileBytes(game + "\\" + (*identity)[IdentityField::PayloadFileName], written));
    EXPECT_TRUE(written == content_) << "the file differs from the content";

    // Not installed: that box, its caption and its text at the limit.
    ASSERT_TRUE(RemoveInstallRecord());
    Process again = Start(exe_);
    HWND box = WaitForWindow(again, TextOf(MaxTextBytes).c_str(), DialogClass);
    ASSERT_NE(box, nullptr) << "no not-installed box";
    EXPECT_EQ(DialogText(box), TextOf(MaxTextBytes));
    ASSERT_TRUE(PressOk(box));
    EXPECT_EQ(again.ExitCode(), 0);
}

// A name no maker can mean, written straight into the record (mkupdater
// refuses every one): the record is damaged. The game is installed, in a
// directory of the test's, so that an updater that took the name would have
// somewhere to write; nothing may appear outside that directory, and
// nothing in it.
struct BadName {
    const char* label;
    IdentityField field;
    std::string name; // code page 932
};

const BadName BadNames[] = {
    {"UpwardPath", IdentityField::PayloadFileName, "..\\..\\escape.dll"},
    {"AbsolutePath", IdentityField::PayloadFileName, "\\escape.dll"},
    {"SlashPath", IdentityField::PayloadFileName, "../escape.dll"},
    {"Drive", IdentityField::PayloadFileName, "C:escape.dll"},
    {"Dot", IdentityField::PayloadFileName, "."},
    {"DotDot", IdentityField::PayloadFileName, ".."},
    {"EndsInADot", IdentityField::PayloadFileName, "escape."},
    {"EndsInASpace", IdentityField::PayloadFileName, "escape "},
    {"Forbidden", IdentityField::PayloadFileName, "a?b"},
    {"Control", IdentityField::PayloadFileName, "a\tb"},
    {"Con", IdentityField::PayloadFileName, "CON"},
    {"ConSpaceDotTxt", IdentityField::PayloadFileName, "CON .txt"},
    {"NulTxt", IdentityField::PayloadFileName, "nul.txt"},
    {"Aux", IdentityField::PayloadFileName, "AUX"},
    {"Prn", IdentityField::PayloadFileName, "PRN"},
    {"Com0", IdentityField::PayloadFileName, "COM0"},
    {"Com9", IdentityField::PayloadFileName, "com9.bin"},
    {"Lpt1", IdentityField::PayloadFileName, "LPT1"},
    {"ConIn", IdentityField::PayloadFileName, "CONIN$"},
    {"ConOut", IdentityField::PayloadFileName, "CONOUT$"},
    {"Clock", IdentityField::PayloadFileName, "CLOCK$"},
    {"NewFileName", IdentityField::PayloadFileName, "~upd1"},
    {"OldNewFileName", IdentityField::PayloadFileName, "zq_scr2.mbl.~upd2"},
    {"LongFileName", IdentityField::PayloadFileName, std::string(256, 'f')},
    {"TitleWithABackslash", IdentityField::ProductTitle, "Game\\..\\Other"},
    {"LongTitle", IdentityField::ProductTitle, std::string(256, 't')},
    {"MakerKeyEmptyPart", IdentityField::MakerKeyName, "Kobo\\\\Soft"},
    {"LongMakerKey", IdentityField::MakerKeyName, std::string(256, 'k')},
    {"LongValueName", IdentityField::InstallDirValueName, std::string(16384, 'v')},
    {"MutexBackslash", IdentityField::InstanceMutexName, "QRV\\SETUP"},
    {"MutexOnlyNamespace", IdentityField::InstanceMutexName, "Global\\"},
    {"LongMutex", IdentityField::InstanceMutexName, std::string(261, 'm')},
    // Not code page 932: the system drops a lone lead byte at the end
    // ("abc " and the space dropped too; the CON device), and a lead byte
    // before a byte that is no trail byte hides that byte from the rules.
    {"LeadByteAtTheEnd", IdentityField::PayloadFileName, "abc \x81"},
    {"DeviceAndALeadByte", IdentityField::PayloadFileName, "CON\x81"},
    {"LeadByteHidingASlash", IdentityField::PayloadFileName, "..\x81/escape.dll"},
    {"CodeWithoutACharacter", IdentityField::PayloadFileName, "\x85\x40.dat"},
    {"TitleEndingInALeadByte", IdentityField::ProductTitle, "Game\x81"},
};

void PrintTo(const BadName& c, std::ostream* out) {
    *out << c.label;
}

class BadNameTest : public IdentityTest, public ::testing::WithParamInterface<BadName> {};

TEST_P(BadNameTest, IsADamagedRecord) {
    const BadName& c = GetParam();
    ASSERT_NE(CheckName(c.field, c.name), NameFault::None) << "the rule takes it";
    const std::optional<Identity> standard = RecordOf(exe_);
    ASSERT_TRUE(standard);
    Identity bad = *standard;
    bad[c.field] = c.name;
    ASSERT_TRUE(WriteIdentityResource(exe_, RawRecord(bad)));
    const std::string game = dir_ + "\\game\\inner";
    ASSERT_TRUE(MakeDirectories(game));
    ASSERT_TRUE(SetGameDir(game + "\\"));

    ExpectRefusedBeforeAnything(Start(exe_), EIdentityError().Message + ".", dir_, true);
    EXPECT_EQ(ListDirectory(dir_), (std::vector<std::string>{"bin", "game"}));
    EXPECT_EQ(ListDirectory(dir_ + "\\game"), std::vector<std::string>{"inner"});
    EXPECT_TRUE(ListDirectory(game).empty());
    EXPECT_FALSE(FileExists("C:\\escape.dll"));
    EXPECT_FALSE(FileExists("C:\\identity\\escape.dll"));
    // The lookup would have created the maker key it names.
    if (c.field == IdentityField::MakerKeyName) {
        EXPECT_FALSE(KeyExists(("Software\\" + c.name.substr(0, c.name.find('\\'))).c_str()));
    }
    if (c.field == IdentityField::ProductTitle) {
        EXPECT_FALSE(KeyExists((std::string(MakerKeyPath) + "\\" + c.name).c_str()));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, BadNameTest, ::testing::ValuesIn(BadNames),
                         [](const ::testing::TestParamInfo<BadName>& tested) {
                             return std::string(tested.param.label);
                         });

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!ReadPathArguments(argc, argv, "identity_test",
                           {{"exe", &ExePath},
                            {"default-exe", &DefaultExePath},
                            {"content", &ContentPath},
                            {"maker-key", &MadeNames[0]},
                            {"product-title", &MadeNames[1]},
                            {"dir-value", &MadeNames[2]},
                            {"file-name", &MadeNames[3]},
                            {"mutex", &MadeNames[4]}}))
        return 2;
    for (const std::string& name : MadeNames)
        if (name.empty() != IsDefaultBuild()) {
            std::fputs("identity_test: --default-exe and the five names go together\n", stderr);
            return 2;
        }
    return RUN_ALL_TESTS();
}
