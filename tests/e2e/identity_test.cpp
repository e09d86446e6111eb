// The updater's identity is data: a copy of update.exe whose IDENTITY
// resource is replaced by another product's record reads that product's
// install record, writes its file, holds its mutex and shows its texts; a
// copy whose record is damaged or missing shows the error box and ends with
// 2 before it has created a registry key or a file.
//
//   identity_test --exe=update.exe --content=CONTENT [gtest options]
// CONTENT is the file the program's payload was packed from.
#include "identity/IdentityRecord.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/InstallFixtures.h"
#include "tests/e2e/UpdaterTexts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace e2e;

std::string ExePath;
std::string ContentPath;

constexpr char DefaultMutexName[] = "QRV_SETUP";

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

// A name or a text of the other product.
const std::string& Other(IdentityField field) {
    return OtherProduct()[field];
}

// The banner in the form's client area, and the top row of each of its five
// lines in the banner with the height of the band they are drawn in.
constexpr int BannerLeft = 8;
constexpr int BannerTop = 8;
constexpr int BannerWidth = 593;
constexpr int BannerHeight = 193;
constexpr int BannerLineTops[] = {10, 50, 70, 95, 130};
constexpr int BannerLineHeight = 18;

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

// The banner as painted, once its first and last rows show the gradient;
// empty when it never was.
Image Banner(HWND form) {
    Image client;
    WaitUntil([&] {
        client = CaptureClient(form);
        return client.width >= BannerLeft + BannerWidth &&
               client.height >= BannerTop + BannerHeight &&
               client.At(BannerLeft, BannerTop) == 0x0000FFu &&
               client.At(BannerLeft, BannerTop + BannerHeight - 1) == 0x000001u;
    });
    Image banner;
    if (client.width < BannerLeft + BannerWidth || client.height < BannerTop + BannerHeight)
        return banner;
    banner.width = BannerWidth;
    banner.height = BannerHeight;
    for (int y = 0; y < BannerHeight; ++y)
        for (int x = 0; x < BannerWidth; ++x)
            banner.pixels.push_back(client.At(BannerLeft + x, BannerTop + y));
    return banner;
}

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
        // The copy keeps the name update.exe, so its error box has the
        // default's caption.
        exe_ = dir_ + "\\bin\\update.exe";
        ASSERT_TRUE(CopyFileA(ExePath.c_str(), exe_.c_str(), TRUE)) << GetLastError();
    }

    // Makes the copy the other product's updater.
    bool WriteOtherRecord() {
        const std::vector<uint8_t> bytes = SerializeIdentity(OtherProduct());
        return WriteIdentityResource(exe_, std::string(bytes.begin(), bytes.end()));
    }

    // The other product's install record: `dir` under its own names.
    bool SetOtherRecord(const std::string& dir) {
        const std::string path = "Software\\" + Other(IdentityField::MakerKeyName) + "\\" +
                                 Other(IdentityField::ProductTitle);
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return false;
        const LONG status = RegSetValueExA(key, Other(IdentityField::InstallDirValueName).c_str(),
                                           0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                                           static_cast<DWORD>(dir.size() + 1));
        RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }

    Process Start(const std::string& exe) {
        Process process = Process::Start(exe, dir_);
        EXPECT_TRUE(process.Started()) << process.Error();
        return process;
    }

    static bool MutexExists(const char* name) {
        return static_cast<bool>(Handle(OpenMutexA(SYNCHRONIZE, FALSE, name)));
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

// --- Another product's record ---------------------------------------------------

TEST_F(IdentityTest, OtherRecordReadsItsKeyWritesItsFileAndHoldsItsMutex) {
    ASSERT_TRUE(WriteOtherRecord());
    const std::string own = dir_ + "\\own";
    const std::string decoy = dir_ + "\\decoy";
    ASSERT_TRUE(MakeDirectories(own));
    ASSERT_TRUE(MakeDirectories(decoy));
    ASSERT_TRUE(SetOtherRecord(own + "\\"));
    // The default product's record: read by mistake, the update would land
    // in the decoy directory.
    ASSERT_TRUE(SetGameDir(decoy + "\\"));

    Process updater = Start(exe_);
    HWND form = WaitForWindow(updater, Other(IdentityField::Caption).c_str());
    ASSERT_NE(form, nullptr) << "no window captioned with its own caption";
    EXPECT_TRUE(TopLevelWindows(updater.Id(), FormCaption).empty());
    HWND start = FindButton(form, Other(IdentityField::StartButton).c_str());
    ASSERT_NE(start, nullptr) << "no start button with its own caption";
    EXPECT_NE(FindButton(form, Other(IdentityField::ExitButton).c_str()), nullptr);
    EXPECT_EQ(FindButton(form, StartCaption), nullptr);
    EXPECT_TRUE(MutexExists(Other(IdentityField::InstanceMutexName).c_str()));
    EXPECT_FALSE(MutexExists(DefaultMutexName));

    Click(start);
    HWND done = WaitForWindow(updater, CompletionCaption, DialogClass);
    ASSERT_NE(done, nullptr) << "no completion dialog";
    EXPECT_EQ(DialogText(done), Other(IdentityField::CompletionMessage));
    ASSERT_TRUE(PressOk(done));
    EXPECT_EQ(updater.ExitCode(), 0);

    const std::string target = own + "\\" + Other(IdentityField::PayloadFileName);
    std::string written;
    ASSERT_TRUE(ReadFileBytes(target, written)) << "nothing at " << target;
    EXPECT_TRUE(written == content_) << "the file differs from the content";
    EXPECT_EQ(ListDirectory(own), std::vector<std::string>{Other(IdentityField::PayloadFileName)});
    EXPECT_TRUE(ListDirectory(decoy).empty()) << "the default product's record was used";
}

// Its own mutex stops a second copy of it, and only of it: the default
// updater runs beside it.
TEST_F(IdentityTest, OtherRecordsMutexStopsOnlyItsOwnSecondCopy) {
    ASSERT_TRUE(WriteOtherRecord());
    ASSERT_TRUE(SetOtherRecord(dir_ + "\\"));
    ASSERT_TRUE(SetGameDir(dir_ + "\\"));
    Process first = Start(exe_);
    HWND form = WaitForWindow(first, Other(IdentityField::Caption).c_str());
    ASSERT_NE(form, nullptr);

    Process second = Start(exe_);
    EXPECT_EQ(second.ExitCode(), 1);
    Process standard = Start(ExePath);
    HWND standardForm = WaitForWindow(standard, FormCaption);
    ASSERT_NE(standardForm, nullptr) << "the default updater was stopped by the other mutex";
    CloseByFrame(standardForm);
    EXPECT_EQ(standard.ExitCode(), 0);

    CloseByFrame(form);
    EXPECT_EQ(first.ExitCode(), 0);
    EXPECT_EQ(ListDirectory(dir_), std::vector<std::string>{"bin"});
}

TEST_F(IdentityTest, OtherRecordShowsItsNotInstalledBoxAndCreatesOnlyItsMakerKey) {
    ASSERT_TRUE(WriteOtherRecord());
    ASSERT_TRUE(SetGameDir(dir_ + "\\"));
    Process updater = Start(exe_);
    HWND box =
        WaitForWindow(updater, Other(IdentityField::NotInstalledCaption).c_str(), DialogClass);
    ASSERT_NE(box, nullptr) << "no not-installed box with its own caption";
    EXPECT_EQ(DialogText(box), Other(IdentityField::NotInstalledMessage));
    ASSERT_TRUE(PressOk(box));
    EXPECT_EQ(updater.ExitCode(), 0);
    EXPECT_TRUE(KeyExists(("Software\\" + Other(IdentityField::MakerKeyName)).c_str()));
    EXPECT_EQ(ListDirectory(dir_), std::vector<std::string>{"bin"});
}

// The default updater and the other product's paint the same gradient; the
// lines with other texts differ, the line with the same text does not, and
// the empty line is no text at all.
TEST_F(IdentityTest, OtherRecordsBannerLinesArePainted) {
    ASSERT_TRUE(WriteOtherRecord());
    ASSERT_TRUE(SetOtherRecord(dir_ + "\\"));
    ASSERT_TRUE(SetGameDir(dir_ + "\\"));
    struct Run {
        std::string exe;
        std::string caption;
    };
    const Run runs[2] = {{exe_, Other(IdentityField::Caption)}, {ExePath, FormCaption}};
    Image banners[2];
    for (int i = 0; i < 2; ++i) {
        Process updater = Start(runs[i].exe);
        HWND form = WaitForWindow(updater, runs[i].caption.c_str());
        ASSERT_NE(form, nullptr) << runs[i].exe;
        banners[i] = Banner(form);
        CloseByFrame(form);
        EXPECT_EQ(updater.ExitCode(), 0);
        ASSERT_EQ(banners[i].pixels.size(), static_cast<size_t>(BannerWidth * BannerHeight))
            << runs[i].exe << ": banner not painted";
    }

    const bool lineDiffers[] = {true, true, true, false, true};
    for (size_t line = 0; line < 5; ++line) {
        int different = 0;
        int white = 0;
        const int top = BannerLineTops[line];
        for (int y = top; y < top + BannerLineHeight; ++y)
            for (int x = 0; x < BannerWidth; ++x) {
                if (banners[0].At(x, y) != banners[1].At(x, y)) ++different;
                if (banners[0].At(x, y) == 0xFFFFFFu) ++white;
            }
        if (lineDiffers[line])
            EXPECT_GT(different, 50) << "line " << line + 1 << " shows the default text";
        else
            EXPECT_EQ(different, 0) << "line " << line + 1 << " is not the same text";
        if (line == 4) {
            EXPECT_EQ(white, 0) << "the empty line 5 shows text";
        } else {
            EXPECT_GT(white, 20) << "line " << line + 1 << " shows no text";
        }
    }
}

// --- Damaged or missing -------------------------------------------------------------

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

    Process updater = Start(exe_);
    HWND error = WaitForWindow(updater, ErrorCaption, DialogClass);
    ASSERT_NE(error, nullptr) << "no error box";
    EXPECT_EQ(DialogText(error), c.damage ? EIdentityError().Message + "."
                                          : std::string("IDENTITY リソースが見つかりません."));
    EXPECT_TRUE(DialogHasIcon(error));
    EXPECT_TRUE(TopLevelWindows(updater.Id(), FormCaption).empty());
    EXPECT_FALSE(MutexExists(DefaultMutexName));
    ASSERT_TRUE(PressOk(error));
    EXPECT_EQ(updater.ExitCode(), 2);

    EXPECT_FALSE(KeyExists(MakerKeyPath)) << "the lookup ran: it created the maker key";
    EXPECT_EQ(ListDirectory(dir_), std::vector<std::string>{"bin"}) << "a file was written";
    EXPECT_EQ(ListDirectory(dir_ + "\\bin"), std::vector<std::string>{"update.exe"});
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedIdentityTest, ::testing::ValuesIn(DamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& tested) {
                             return std::string(tested.param.label);
                         });

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!ReadPathArguments(argc, argv, "identity_test",
                           {{"exe", &ExePath}, {"content", &ContentPath}}))
        return 2;
    return RUN_ALL_TESTS();
}
