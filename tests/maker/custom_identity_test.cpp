// An updater built with an identity of its own (scripts/build-updater with
// every name changed, and signed) runs under Wine and uses its own names: the
// registry record it looks up, the file it writes, the mutex it holds and the
// title in its banner. The default names, set up beside them as decoys, must
// not be used.
//
//   custom_identity_test --exe=CUSTOM.exe --default-exe=update.exe --content=CONTENT
//       --maker-key=K --product-title=T --dir-value=V --file-name=F --mutex=M
//
// The names arrive in the ANSI code page (932), as Wine hands the command
// line to a narrow main.
#include "tests/e2e/Driver.h"
#include "tests/e2e/InstallFixtures.h"
#include "tests/e2e/UpdaterTexts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace e2e;

constexpr char DefaultMutexName[] = "QRV_SETUP";
constexpr char DefaultFileName[] = "zq_scr2.mbl";

// The banner (the form's image control) and the band of its first line.
constexpr int BannerLeft = 8;
constexpr int BannerTop = 8;
constexpr int BannerWidth = 593;
constexpr int BannerHeight = 193;
constexpr int FirstLineTop = 10;
constexpr int FirstLineBottom = 30;

// Set by main from the command line; every one is required.
std::map<std::string, std::string> Args;
const char* const ArgNames[] = {"exe",           "default-exe", "content",   "maker-key",
                                "product-title", "dir-value",   "file-name", "mutex"};

bool IsPath(const std::string& name) {
    return name == "exe" || name == "default-exe" || name == "content";
}

const std::string& Arg(const char* name) {
    return Args[name];
}

// Writes the install record under the given names: a REG_SZ holding `dir`.
bool SetRecord(const std::string& makerKey, const std::string& productTitle,
               const std::string& valueName, const std::string& dir) {
    const std::string path = "Software\\" + makerKey + "\\" + productTitle;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG status = RegSetValueExA(key, valueName.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(dir.c_str()),
                                       static_cast<DWORD>(dir.size() + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

class CustomIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : ArgNames)
            ASSERT_FALSE(Arg(name).empty()) << "--" << name << "= is missing";
        ASSERT_TRUE(FileExists(Arg("exe"))) << Arg("exe");
        ASSERT_TRUE(ReadFileBytes(Arg("content"), content_)) << Arg("content");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string base = std::string("C:\\maker\\") + info->name();
        ownDir_ = base + "\\own";
        decoyDir_ = base + "\\decoy";
        for (const std::string& dir : {ownDir_, decoyDir_}) {
            ASSERT_TRUE(RemoveTree(dir)) << dir;
            ASSERT_TRUE(MakeDirectories(dir)) << dir;
        }
        // The default updater's record, pointing elsewhere: read by mistake,
        // the update would land in the decoy directory.
        ASSERT_TRUE(SetGameDir(decoyDir_ + "\\"));
    }

    bool SetOwnRecord() {
        return SetRecord(Arg("maker-key"), Arg("product-title"), Arg("dir-value"), ownDir_ + "\\");
    }

    // The banner as painted, once its first and last rows show the gradient.
    static Image Banner(HWND form) {
        Image client;
        WaitUntil([&] {
            client = CaptureClient(form);
            return client.width >= BannerLeft + BannerWidth &&
                   client.height >= BannerTop + BannerHeight &&
                   client.At(BannerLeft, BannerTop) == 0x0000FFu &&
                   client.At(BannerLeft, BannerTop + BannerHeight - 1) == 0x000001u;
        });
        Image banner;
        if (client.width < BannerLeft + BannerWidth) return banner;
        banner.width = BannerWidth;
        banner.height = BannerHeight;
        for (int y = 0; y < BannerHeight; ++y)
            for (int x = 0; x < BannerWidth; ++x)
                banner.pixels.push_back(client.At(BannerLeft + x, BannerTop + y));
        return banner;
    }

    std::string content_;
    std::string ownDir_;
    std::string decoyDir_;
};

TEST_F(CustomIdentityTest, FindsItsOwnRecordAndWritesItsOwnFile) {
    ASSERT_TRUE(SetOwnRecord());
    Process updater = Process::Start(Arg("exe"));
    ASSERT_TRUE(updater.Started()) << updater.Error();
    HWND form = WaitForWindow(updater, FormCaption);
    ASSERT_NE(form, nullptr) << "no window: its own record was not found";
    HWND start = FindButton(form, StartCaption);
    ASSERT_NE(start, nullptr);
    Click(start);
    HWND done = WaitForWindow(updater, CompletionCaption, DialogClass);
    ASSERT_NE(done, nullptr) << "no completion dialog";
    ASSERT_TRUE(PressOk(done));
    EXPECT_EQ(updater.ExitCode(), 0);

    std::string written;
    ASSERT_TRUE(ReadFileBytes(ownDir_ + "\\" + Arg("file-name"), written))
        << "nothing written as " << Arg("file-name");
    EXPECT_TRUE(written == content_) << "the file differs from the content";
    EXPECT_EQ(ListDirectory(ownDir_), std::vector<std::string>{Arg("file-name")});
    EXPECT_TRUE(ListDirectory(decoyDir_).empty()) << "the default record was used";
    EXPECT_FALSE(FileExists(ownDir_ + "\\" + DefaultFileName));
}

TEST_F(CustomIdentityTest, TheDefaultRecordAloneIsNotAnInstallation) {
    Process updater = Process::Start(Arg("exe"));
    ASSERT_TRUE(updater.Started()) << updater.Error();
    HWND box = WaitForWindow(updater, NotInstalledCaption, DialogClass);
    ASSERT_NE(box, nullptr) << "no not-installed box: the default record was taken";
    ASSERT_TRUE(PressOk(box));
    EXPECT_NE(updater.ExitCode(), -1);
    EXPECT_TRUE(ListDirectory(decoyDir_).empty());
    // The lookup creates its own maker key, not the default one's.
    EXPECT_TRUE(KeyExists(("Software\\" + Arg("maker-key")).c_str()));
}

TEST_F(CustomIdentityTest, ItsOwnMutexStopsASecondCopy) {
    ASSERT_TRUE(SetOwnRecord());
    Handle held(CreateMutexA(nullptr, TRUE, Arg("mutex").c_str()));
    ASSERT_TRUE(held);
    Process updater = Process::Start(Arg("exe"));
    ASSERT_TRUE(updater.Started()) << updater.Error();
    EXPECT_EQ(updater.ExitCode(), 1);
    EXPECT_TRUE(TopLevelWindows(updater.Id(), FormCaption).empty());
}

TEST_F(CustomIdentityTest, TheDefaultMutexDoesNotStopIt) {
    ASSERT_TRUE(SetOwnRecord());
    Handle held(CreateMutexA(nullptr, TRUE, DefaultMutexName));
    ASSERT_TRUE(held);
    Process updater = Process::Start(Arg("exe"));
    ASSERT_TRUE(updater.Started()) << updater.Error();
    HWND form = WaitForWindow(updater, FormCaption);
    ASSERT_NE(form, nullptr) << "blocked by the default updater's mutex";
    HWND exit = FindButton(form, ExitCaption);
    ASSERT_NE(exit, nullptr);
    Click(exit);
    EXPECT_EQ(updater.ExitCode(), 0);
}

// The default updater and this one paint the same banner but for the
// product title in its first line. One after the other: both windows are
// centred on the screen, and the banner is read from the screen.
TEST_F(CustomIdentityTest, BannerFirstLineHoldsItsProductTitle) {
    ASSERT_TRUE(SetOwnRecord());
    ASSERT_TRUE(FileExists(Arg("default-exe"))) << Arg("default-exe");
    Image banners[2];
    const std::string exes[2] = {Arg("exe"), Arg("default-exe")};
    for (int i = 0; i < 2; ++i) {
        Process updater = Process::Start(exes[i]);
        ASSERT_TRUE(updater.Started()) << updater.Error();
        HWND form = WaitForWindow(updater, FormCaption);
        ASSERT_NE(form, nullptr) << exes[i];
        banners[i] = Banner(form);
        CloseByFrame(form);
        EXPECT_EQ(updater.ExitCode(), 0) << exes[i];
        ASSERT_EQ(banners[i].pixels.size(), static_cast<size_t>(BannerWidth * BannerHeight))
            << exes[i] << ": banner not painted";
    }

    int differentInFirstLine = 0;
    int differentElsewhere = 0;
    for (int y = 0; y < BannerHeight; ++y)
        for (int x = 0; x < BannerWidth; ++x) {
            if (banners[0].At(x, y) == banners[1].At(x, y)) continue;
            if (y >= FirstLineTop && y < FirstLineBottom)
                ++differentInFirstLine;
            else
                ++differentElsewhere;
        }
    EXPECT_GT(differentInFirstLine, 50) << "the first line does not show the product title";
    EXPECT_EQ(differentElsewhere, 0) << "the other lines differ";
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        bool known = false;
        for (const char* name : ArgNames) {
            const std::string prefix = std::string("--") + name + "=";
            if (arg.rfind(prefix, 0) == 0) {
                std::string value = arg.substr(prefix.size());
                if (IsPath(name)) value = ToWindowsPath(value);
                Args[name] = value;
                known = true;
            }
        }
        if (!known) {
            std::fprintf(stderr, "custom_identity_test: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
