// End-to-end tests: the real update.exe, started under Wine with a display,
// worked through its windows as a user would (see Driver.h).
//
//   updater_e2e_test --exe=update.exe --content=CONTENT [gtest options]
// CONTENT is the file the program's payload was packed from; both paths may
// be Unix paths (Wine maps them through drive Z:).
#include "tests/e2e/Driver.h"
#include "tests/e2e/InstallFixtures.h"
#include "tests/e2e/StartButton.h"
#include "tests/e2e/UpdaterTexts.h"
#include "tests/e2e/UpdaterWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// Names a parameterised case by its label.
template <class Case> std::string CaseLabel(const ::testing::TestParamInfo<Case>& param) {
    return param.param.label;
}

// Prints a case by its label in failure messages.
template <class Case>
requires requires(const Case& c) {
    c.label;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.label;
}

// Set by main from the command line.
std::string ExePath;
std::string ContentPath;

// The controls of a shown updater window.
struct Form {
    HWND window = nullptr;
    HWND start = nullptr;
    HWND exit = nullptr;
};

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        exe_ = ExePath;
        ASSERT_FALSE(exe_.empty()) << "no --exe given";
        ASSERT_TRUE(FileExists(exe_)) << exe_;
        ASSERT_TRUE(ReadFileBytes(ContentPath, content_)) << "--content: " << ContentPath;

        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '.';
        dir_ = "C:\\e2e\\" + name;
        ASSERT_TRUE(RemoveTree(dir_)) << dir_;
        ASSERT_TRUE(MakeDirectories(dir_)) << dir_;
        ASSERT_TRUE(RemoveInstallRecord());
    }

    // Starts update.exe with the test's directory as its current directory,
    // so a file written relative to it would show up there.
    Process StartUpdater() {
        Process process = Process::Start(exe_, dir_);
        EXPECT_TRUE(process.Started()) << process.Error();
        return process;
    }

    // Waits for the updater window and its two buttons.
    static Form WaitForForm(const Process& process) {
        Form form;
        form.window = WaitForWindow(process, FormCaption);
        if (form.window == nullptr) return form;
        form.start = FindButton(form.window, StartCaption);
        form.exit = FindButton(form.window, ExitCaption);
        return form;
    }

    // Starts a copy, presses its start button and expects the whole good
    // path: the completion dialog, exit code 0, and `targetFile` holding
    // exactly the content.
    void ExpectUpdateThroughStartButton(const std::string& targetFile) {
        Process updater = StartUpdater();
        const StartButtonRun run = RunStartButton(updater);
        ASSERT_NE(run.form, nullptr) << "no window (not-installed box instead?)";
        ASSERT_NE(run.start, nullptr);
        ASSERT_TRUE(run.Completed()) << "no completion dialog; the box said: " << run.boxText;
        ASSERT_TRUE(run.confirmed);
        EXPECT_EQ(run.exitCode, 0);

        std::string written;
        ASSERT_TRUE(ReadFileBytes(targetFile, written)) << "nothing at " << targetFile;
        EXPECT_TRUE(written == content_) << "the target differs from the content";
    }

    std::string exe_;
    std::string content_;
    std::string dir_;
};

// --- The window ----------------------------------------------------------------

TEST_F(UpdaterTest, WindowIsLaidOutAndCentred) {
    ASSERT_TRUE(SetGameDir(dir_ + "\\"));
    Process updater = StartUpdater();
    const Form form = WaitForForm(updater);
    ASSERT_NE(form.window, nullptr) << "no window captioned " << FormCaption;
    ASSERT_NE(form.start, nullptr);
    ASSERT_NE(form.exit, nullptr);

    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(WindowRect(form.window),
              (Rect{(screenWidth - FormWidth) / 2, (screenHeight - FormHeight) / 2, FormWidth,
                    FormHeight}))
        << "screen " << screenWidth << "x" << screenHeight;
    // Three controls: the two buttons and the banner image, a window of its own.
    const std::vector<HWND> children = Children(form.window);
    EXPECT_EQ(children.size(), 3u);
    for (HWND child : children) {
        if (child != form.start && child != form.exit) {
            EXPECT_EQ(RectInParent(child), Image1Rect) << "image class " << ClassOf(child);
        }
    }
    EXPECT_EQ(RectInParent(form.start), Button1Rect);
    EXPECT_EQ(RectInParent(form.exit), Button3Rect);
    EXPECT_TRUE(IsWindowEnabled(form.start));
    EXPECT_TRUE(IsWindowEnabled(form.exit));
    // The start button is first in the tab order and has the focus.
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(updater.ThreadId()) == form.start; }));

    // Esc presses neither button: the window stays and nothing is written.
    PressKey(FocusOf(updater.ThreadId()), VK_ESCAPE);
    Sleep(500);
    EXPECT_TRUE(updater.Running());
    EXPECT_TRUE(IsWindowEnabled(form.start));

    Click(form.exit);
    EXPECT_EQ(updater.ExitCode(), 0);
    EXPECT_TRUE(ListDirectory(dir_).empty()) << "the exit button wrote a file";
}

TEST_F(UpdaterTest, BannerIsABlueGradientWithWhiteText) {
    ASSERT_TRUE(SetGameDir(dir_ + "\\"));
    Process updater = StartUpdater();
    const Form form = WaitForForm(updater);
    ASSERT_NE(form.window, nullptr);

    // The banner is painted before the window is shown; give the first
    // paint a moment to reach the screen.
    Image client;
    const auto bannerRowIsBlue = [&](int row) {
        return client.At(Image1Rect.left, Image1Rect.top + row) ==
               static_cast<std::uint32_t>((Image1Rect.height - row) * 255 / Image1Rect.height);
    };
    ASSERT_TRUE(WaitUntil([&] {
        client = CaptureClient(form.window);
        return client.width >= Image1Rect.left + Image1Rect.width &&
               client.height >= Image1Rect.top + Image1Rect.height && bannerRowIsBlue(0) &&
               bannerRowIsBlue(Image1Rect.height - 1);
    })) << "banner not painted";

    const auto banner = [&](int x, int y) {
        return client.At(Image1Rect.left + x, Image1Rect.top + y);
    };
    // Rows free of text are one colour edge to edge.
    for (int x = 0; x < Image1Rect.width; ++x) {
        ASSERT_EQ(banner(x, 0), 0x0000FFu) << "row 0, x " << x;
        ASSERT_EQ(banner(x, 192), 0x000001u) << "row 192, x " << x;
    }
    // Every pixel is the gradient's blue for its row, or text: the gradient
    // sets only blue, so a pixel with red or green is the white text (or its
    // smoothed edge).
    for (int y = 0; y < Image1Rect.height; ++y) {
        const auto blue =
            static_cast<std::uint32_t>((Image1Rect.height - y) * 255 / Image1Rect.height);
        for (int x = 0; x < Image1Rect.width; ++x) {
            const std::uint32_t pixel = banner(x, y);
            if (Red(pixel) == 0 && Green(pixel) == 0) {
                ASSERT_EQ(pixel, blue) << "row " << y << ", x " << x;
            }
        }
    }
    EXPECT_EQ(banner(Image1Rect.width - 1, 96), 128u) << "row 96 has blue 128";

    // White text in each of the banner's lines, starting near x = 10, and
    // none below the last line's band.
    for (const BannerLine& line : BannerLines) {
        const int top = line.Top;
        int white = 0;
        int leftmost = Image1Rect.width;
        for (int y = top; y < top + BannerFontHeight; ++y)
            for (int x = 0; x < Image1Rect.width; ++x)
                if (banner(x, y) == 0xFFFFFFu) {
                    ++white;
                    leftmost = std::min(leftmost, x);
                }
        EXPECT_GT(white, 100) << "line at y " << top;
        EXPECT_GE(leftmost, 10) << "line at y " << top;
        EXPECT_LT(leftmost, 20) << "line at y " << top;
    }
    const int belowTheLines = BannerLines[BannerLineCount - 1].Top + BannerFontHeight;
    for (int y = belowTheLines; y < Image1Rect.height; ++y)
        for (int x = 0; x < Image1Rect.width; ++x)
            ASSERT_EQ(Red(banner(x, y)), 0) << "text below the last line at row " << y;

    // Just outside the image the form's own face colour shows, not blue.
    const std::uint32_t face = client.At(Image1Rect.left - 1, Image1Rect.top - 1);
    EXPECT_NE(Red(face), 0);
    EXPECT_EQ(client.At(Image1Rect.left + Image1Rect.width, Image1Rect.top + 50), face);
    EXPECT_EQ(client.At(Image1Rect.left + 50, Image1Rect.top + Image1Rect.height), face);

    CloseByFrame(form.window);
    EXPECT_EQ(updater.ExitCode(), 0);
}

// --- The update ------------------------------------------------------------------

TEST_F(UpdaterTest, EnterRightAfterShowUpdatesAndReportsCompletion) {
    const std::string target = dir_ + "\\" + TargetName;
    // An old file longer than the new content must end up exactly as long.
    ASSERT_TRUE(WriteFileBytes(target, std::string(content_.size() + 12345, 'o')));
    ASSERT_TRUE(SetGameDir(dir_ + "\\"));

    Process updater = StartUpdater();
    const Form form = WaitForForm(updater);
    ASSERT_NE(form.window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return FocusOf(updater.ThreadId()) == form.start; }))
        << "the start button has no focus";
    PressKey(form.start, VK_RETURN);

    HWND done = WaitForWindow(updater, CompletionCaption, DialogClass);
    ASSERT_NE(done, nullptr) << "no completion dialog";
    EXPECT_EQ(DialogText(done), CompletionText);
    EXPECT_TRUE(DialogHasIcon(done));
    // The start command disabled both buttons, and the window is still up
    // behind the dialog.
    EXPECT_FALSE(IsWindowEnabled(form.start));
    EXPECT_FALSE(IsWindowEnabled(form.exit));
    EXPECT_TRUE(IsWindowVisible(form.window));
    ASSERT_TRUE(PressOk(done));

    EXPECT_EQ(updater.ExitCode(), 0);
    std::string written;
    ASSERT_TRUE(ReadFileBytes(target, written));
    EXPECT_EQ(written.size(), content_.size());
    EXPECT_TRUE(written == content_) << "the target differs from the content";
    EXPECT_EQ(ListDirectory(dir_), std::vector<std::string>{TargetName}) << "a stray file is left";
}

// GameDir as recorded → the directory (relative to the test's own) that
// must receive the file. A separator is inserted when the value lacks one;
// a trailing 0x5C that is the second byte of a double-byte character is no
// separator.
struct SeparatorCase {
    const char* label;
    const char* gameDirName;
    const char* targetDirName;
};

class SeparatorTest : public UpdaterTest, public ::testing::WithParamInterface<SeparatorCase> {};

TEST_P(SeparatorTest, StartButtonWritesIntoTheGameDirectory) {
    const SeparatorCase& c = GetParam();
    const std::string targetDir = dir_ + "\\" + c.targetDirName;
    ASSERT_TRUE(MakeDirectories(targetDir)) << targetDir;
    ASSERT_TRUE(SetGameDir(dir_ + "\\" + c.gameDirName));

    ASSERT_NO_FATAL_FAILURE(ExpectUpdateThroughStartButton(targetDir + "\\" + TargetName));
    EXPECT_EQ(ListDirectory(dir_), std::vector<std::string>{c.targetDirName})
        << "a file was written beside the game directory";
}

INSTANTIATE_TEST_SUITE_P(GameDirForms, SeparatorTest,
                         ::testing::Values(SeparatorCase{"TrailingBackslash", "Game\\", "Game"},
                                           SeparatorCase{"NoSeparator", "Game", "Game"},
                                           SeparatorCase{"TrailingSlash", "Game/", "Game"},
                                           // ソ is 0x83 0x5C, 表 is 0x95 0x5C.
                                           SeparatorCase{"EndsInSo", "ゲームソ", "ゲームソ"},
                                           SeparatorCase{"EndsInHyo", "表", "表"},
                                           SeparatorCase{"EndsInSoThenBackslash", "ソ\\", "ソ"}),
                         CaseLabel<SeparatorCase>);

// A target that cannot be created: the error box, no completion, both
// buttons left disabled, and the old state on disk unchanged.
enum class Obstacle { MissingDirectory, ReadOnlyFile, HeldOpenByTheGame, DirectoryInItsPlace };

struct FailureCase {
    const char* label;
    Obstacle obstacle;
};

class FailedUpdateTest : public UpdaterTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedUpdateTest, ShowsTheCreateErrorAndKeepsTheOldFile) {
    const FailureCase& c = GetParam();
    std::string gameDir = dir_ + "\\";
    const std::string old = "old game data\r\n";
    Handle heldByGame;
    switch (c.obstacle) {
    case Obstacle::MissingDirectory:
        gameDir += "missing\\";
        break;
    case Obstacle::ReadOnlyFile:
        ASSERT_TRUE(WriteFileBytes(gameDir + TargetName, old));
        ASSERT_TRUE(SetFileAttributesA((gameDir + TargetName).c_str(), FILE_ATTRIBUTE_READONLY));
        break;
    case Obstacle::HeldOpenByTheGame:
        // A running game holds its data file open without sharing.
        ASSERT_TRUE(WriteFileBytes(gameDir + TargetName, old));
        heldByGame = Handle(CreateFileA((gameDir + TargetName).c_str(), GENERIC_READ, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(heldByGame);
        break;
    case Obstacle::DirectoryInItsPlace:
        ASSERT_TRUE(MakeDirectories(gameDir + TargetName));
        break;
    }
    const std::string target = gameDir + TargetName;
    const std::vector<std::string> before = ListDirectory(dir_);
    ASSERT_TRUE(SetGameDir(gameDir));

    Process updater = StartUpdater();
    const Form form = WaitForForm(updater);
    ASSERT_NE(form.window, nullptr);
    ASSERT_NE(form.start, nullptr);
    Click(form.start);

    HWND error = WaitForWindow(updater, ErrorCaption, DialogClass);
    ASSERT_NE(error, nullptr) << "no error box";
    EXPECT_EQ(DialogText(error), "ファイル " + target + " を作成できません.");
    EXPECT_TRUE(DialogHasIcon(error));
    EXPECT_TRUE(TopLevelWindows(updater.Id(), CompletionCaption).empty());
    EXPECT_FALSE(IsWindowEnabled(form.start));
    EXPECT_FALSE(IsWindowEnabled(form.exit));
    ASSERT_TRUE(PressOk(error));

    // The window stays open with both buttons disabled; its frame closes it.
    Sleep(300);
    EXPECT_TRUE(updater.Running());
    EXPECT_TRUE(IsWindowVisible(form.window));
    EXPECT_FALSE(IsWindowEnabled(form.start));
    EXPECT_FALSE(IsWindowEnabled(form.exit));
    // Closing it ends the run, and the exit code tells that the update failed.
    CloseByFrame(form.window);
    EXPECT_EQ(updater.ExitCode(), 2);

    heldByGame.Close();
    EXPECT_EQ(ListDirectory(dir_), before) << "a file was left beside the target";
    switch (c.obstacle) {
    case Obstacle::MissingDirectory:
        EXPECT_FALSE(DirectoryExists(dir_ + "\\missing"));
        break;
    case Obstacle::ReadOnlyFile:
    case Obstacle::HeldOpenByTheGame: {
        std::string after;
        ASSERT_TRUE(ReadFileBytes(target, after));
        EXPECT_EQ(after, old);
        break;
    }
    case Obstacle::DirectoryInItsPlace:
        EXPECT_TRUE(DirectoryExists(target));
        EXPECT_TRUE(ListDirectory(target).empty());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FailedUpdateTest,
    ::testing::Values(FailureCase{"MissingDirectory", Obstacle::MissingDirectory},
                      FailureCase{"ReadOnlyFile", Obstacle::ReadOnlyFile},
                      FailureCase{"HeldOpenByTheGame", Obstacle::HeldOpenByTheGame},
                      FailureCase{"DirectoryInItsPlace", Obstacle::DirectoryInItsPlace}),
    CaseLabel<FailureCase>);

// --- Game directories outside code page 932, and long ones -------------------------

// Files by their UTF-16 paths, always in the "\\?\" form: these paths may be
// longer than MAX_PATH, and the ANSI calls cannot name some of them at all.
std::wstring Extended(const std::wstring& path) {
    return L"\\\\?\\" + path;
}

std::wstring Wide(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(
        CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
        static_cast<int>(wide.size()))));
    return wide;
}

bool MakeWideDirectories(const std::wstring& path) {
    for (std::size_t at = path.find(L'\\', 3); at != std::wstring::npos;
         at = path.find(L'\\', at + 1))
        CreateDirectoryW(Extended(path.substr(0, at)).c_str(), nullptr);
    CreateDirectoryW(Extended(path).c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(Extended(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteWideFile(const std::wstring& path, const std::string& bytes) {
    Handle file(CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file &&
           WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

bool ReadWideFile(const std::wstring& path, std::string& bytes) {
    Handle file(CreateFileW(Extended(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    bytes.clear();
    char piece[65536];
    DWORD got = 0;
    while (ReadFile(file.Get(), piece, sizeof piece, &got, nullptr) && got > 0)
        bytes.append(piece, got);
    return true;
}

// The entries of a directory, sorted, without "." and "..".
std::vector<std::wstring> WideDirectoryEntries(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const std::wstring pattern = dir + (dir.back() == L'\\' ? L"*" : L"\\*");
    HANDLE search = FindFirstFileW(Extended(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// A box's text as the system holds it, in UTF-16, with the line breaks the
// box's text was given taken out.
std::wstring WideDialogText(HWND dialog) {
    std::wstring text;
    for (HWND child : Children(dialog)) {
        if (!IsClass(child, "Static")) continue;
        wchar_t piece[2048] = {};
        GetWindowTextW(child, piece, static_cast<int>(std::size(piece)));
        for (const wchar_t* c = piece; *c; ++c)
            if (*c != L'\n' && *c != L'\r') text += *c;
    }
    return text;
}

struct WideDirCase {
    const char* label;
    const wchar_t* gameDir;                 // the game's folder, in the case's directory
    std::vector<const wchar_t*> neighbours; // folders beside it, each with a file of the game's
    std::size_t pathLength = 0;             // the target path made this long with subfolders
    bool readOnly = false;                  // the old file read-only: the update fails
};

class WideGameDirTest : public UpdaterTest, public ::testing::WithParamInterface<WideDirCase> {};

// The update writes exactly into the folder the record names, whatever its
// characters and length, or, when it cannot, says so naming exactly that
// path in a box that fits the screen. Either way nothing beside it changes.
TEST_P(WideGameDirTest, WritesExactlyThereAndNowhereElse) {
    const WideDirCase& c = GetParam();
    const std::wstring root = Wide(dir_) + L"\\";
    std::wstring gameDir = root + c.gameDir;
    const std::wstring name = Wide(TargetName);
    while (c.pathLength && gameDir.size() + 1 + name.size() < c.pathLength) {
        const std::size_t room = c.pathLength - gameDir.size() - 1 - name.size();
        if (room == 1)
            gameDir += L'd';
        else
            gameDir += L"\\" + std::wstring(std::min<std::size_t>(room - 1, 100), L'd');
    }
    const std::wstring target = gameDir + L"\\" + name;
    if (c.pathLength) {
        ASSERT_EQ(target.size(), c.pathLength);
    }
    const std::string old = "the game's old data";
    const std::string theirs = "a neighbour's own data";
    ASSERT_TRUE(MakeWideDirectories(gameDir));
    ASSERT_TRUE(WriteWideFile(target, old));
    if (c.readOnly) {
        ASSERT_TRUE(SetFileAttributesW(Extended(target).c_str(), FILE_ATTRIBUTE_READONLY));
    }
    std::vector<std::wstring> rootEntries = {c.gameDir};
    for (const wchar_t* neighbour : c.neighbours) {
        ASSERT_TRUE(MakeWideDirectories(root + neighbour));
        ASSERT_TRUE(WriteWideFile(root + neighbour + L"\\" + name, theirs));
        rootEntries.push_back(neighbour);
    }
    std::sort(rootEntries.begin(), rootEntries.end());
    ASSERT_TRUE(SetGameDir(gameDir + L"\\"));

    Process updater = StartUpdater();
    std::string after;
    if (!c.readOnly) {
        const StartButtonRun run = RunStartButton(updater);
        ASSERT_TRUE(run.Completed()) << "no completion dialog; the box said: " << run.boxText;
        EXPECT_TRUE(run.confirmed);
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_TRUE(ReadWideFile(target, after));
        EXPECT_TRUE(after == content_) << "the target differs from the content";
    } else {
        const Form form = WaitForForm(updater);
        ASSERT_NE(form.start, nullptr);
        Click(form.start);
        HWND error = WaitForWindow(updater, ErrorCaption, DialogClass);
        ASSERT_NE(error, nullptr) << "no error box";
        EXPECT_EQ(WideDialogText(error), L"ファイル " + target + L" を作成できません.");
        const Rect box = WindowRect(error);
        EXPECT_GE(box.left, 0);
        EXPECT_LE(box.left + box.width, GetSystemMetrics(SM_CXSCREEN)) << "the box leaves the screen";
        ASSERT_TRUE(PressOk(error));
        CloseByFrame(form.window);
        EXPECT_EQ(updater.ExitCode(), 2);
        ASSERT_TRUE(ReadWideFile(target, after));
        EXPECT_EQ(after, old);
    }
    EXPECT_EQ(WideDirectoryEntries(root), rootEntries) << "a folder was made beside the game's";
    EXPECT_EQ(WideDirectoryEntries(gameDir), std::vector<std::wstring>{name})
        << "a file was left beside the target";
    for (const wchar_t* neighbour : c.neighbours) {
        std::string data;
        ASSERT_TRUE(ReadWideFile(root + neighbour + L"\\" + name, data));
        EXPECT_EQ(data, theirs) << "the file in the neighbouring folder changed";
        EXPECT_EQ(WideDirectoryEntries(root + neighbour), std::vector<std::wstring>{name});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, WideGameDirTest,
    ::testing::Values(
        // The best fit of "Zoë" in code page 932 is "Zoe", and "Łódź" comes out as "?od?".
        WideDirCase{"ZoeDiaeresis", L"Zoë", {}},
        WideDirCase{"ZoeDiaeresisBesideZoe", L"Zoë", {L"Zoe"}},
        WideDirCase{"Polish", L"Łódź", {L"Lodz"}},
        WideDirCase{"Chinese", L"游戏", {L"game"}},
        WideDirCase{"Korean", L"게임", {L"game"}},
        WideDirCase{"Emoji", L"🎮 ゲーム", {L"ゲーム"}},
        WideDirCase{"HyoAndSo", L"表ソ", {L"表"}},
        WideDirCase{"Long300", L"long", {L"lon"}, 300},
        WideDirCase{"ZoeDiaeresisReadOnly", L"Zoë", {L"Zoe"}, 0, true},
        WideDirCase{"Long300ReadOnly", L"long", {}, 300, true}),
    CaseLabel<WideDirCase>);

// --- Not installed -------------------------------------------------------------------

// Waits for the not-installed box, checks it, confirms it, and checks that
// the program then ends with 0 having written nothing.
void ExpectNotInstalledEnd(const Process& updater, const std::string& dir) {
    HWND box = WaitForWindow(updater, NotInstalledCaption, DialogClass);
    ASSERT_NE(box, nullptr) << "no not-installed box";
    EXPECT_EQ(DialogText(box), NotInstalledText);
    EXPECT_FALSE(DialogHasIcon(box));
    EXPECT_NE(DialogOkButton(box), nullptr);
    // The box comes before the window has become visible.
    EXPECT_TRUE(TopLevelWindows(updater.Id(), FormCaption).empty());
    DWORD code = 0;
    ASSERT_TRUE(WaitUntil([&] { return DialogOkButton(box) != nullptr; }));
    Click(DialogOkButton(box));
    ASSERT_TRUE(updater.WaitExit(code)) << "the program did not end";
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(ListDirectory(dir).empty()) << "a file was written";
}

struct NotInstalledCase {
    const char* label;
    bool productKey;
    DWORD type;
    const char* data; // null: no value
    DWORD size;
};

class NotInstalledTest : public UpdaterTest,
                         public ::testing::WithParamInterface<NotInstalledCase> {};

TEST_P(NotInstalledTest, SaysSoAndEndsWithoutWriting) {
    const NotInstalledCase& c = GetParam();
    if (c.data != nullptr) {
        ASSERT_TRUE(SetInstallRecord(c.type, c.data, c.size));
    } else if (c.productKey) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ProductKeyPath, 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    Process updater = StartUpdater();
    ExpectNotInstalledEnd(updater, dir_);
    // The lookup leaves the maker key behind, even on a machine without it.
    EXPECT_TRUE(KeyExists(MakerKeyPath));
}

INSTANTIATE_TEST_SUITE_P(
    Records, NotInstalledTest,
    ::testing::Values(NotInstalledCase{"NoMakerKey", false, REG_NONE, nullptr, 0},
                      NotInstalledCase{"NoValue", true, REG_NONE, nullptr, 0},
                      NotInstalledCase{"EmptyString", true, REG_SZ, "", 1},
                      NotInstalledCase{"DwordWithoutData", true, REG_DWORD, "", 0}),
    CaseLabel<NotInstalledCase>);

// The start button exists, hidden, while the not-installed box is up, and
// the window is shown after the box. A key that reaches the button's queue
// as the box closes is dispatched by the message loop before the quit
// request: the start command must still write nothing.
class EnterBehindNotInstalledBoxTest : public UpdaterTest,
                                       public ::testing::WithParamInterface<NotInstalledCase> {};

TEST_P(EnterBehindNotInstalledBoxTest, WritesNothingAndEndsWithZero) {
    const NotInstalledCase& c = GetParam();
    if (c.data != nullptr) {
        ASSERT_TRUE(SetInstallRecord(c.type, c.data, c.size));
    }
    // Where a bare file name would land: the directory the program starts
    // in. The game's own directory exists but is not recorded.
    const std::string workDir = dir_ + "\\cwd";
    const std::string gameDir = dir_ + "\\game";
    ASSERT_TRUE(MakeDirectories(workDir));
    ASSERT_TRUE(MakeDirectories(gameDir));
    const std::string exeDir = exe_.substr(0, exe_.find_last_of("\\/") + 1);
    ASSERT_FALSE(FileExists(exeDir + TargetName)) << "left over beside the program";

    Process updater = Process::Start(exe_, workDir);
    ASSERT_TRUE(updater.Started()) << updater.Error();
    HWND box = WaitForWindow(updater, NotInstalledCaption, DialogClass);
    ASSERT_NE(box, nullptr) << "no not-installed box";
    EXPECT_TRUE(TopLevelWindows(updater.Id(), FormCaption).empty()) << "the window came first";
    HWND form = FindWindowOf(updater.Id(), FormCaption);
    ASSERT_NE(form, nullptr) << "the window was not created";
    HWND start = FindButton(form, StartCaption);
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return DialogOkButton(box) != nullptr; }));
    HWND ok = DialogOkButton(box);

    // The program's thread is held while both are posted, so they sit in
    // its queue in this order: the box's own loop ends with the click and
    // leaves Enter to the program's message loop.
    Handle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, updater.ThreadId()));
    ASSERT_TRUE(thread) << "OpenThread failed, error " << GetLastError();
    ASSERT_NE(SuspendThread(thread.Get()), static_cast<DWORD>(-1));
    Click(ok);
    PressKey(start, VK_RETURN);
    ASSERT_NE(ResumeThread(thread.Get()), static_cast<DWORD>(-1));

    bool completionShown = false;
    EXPECT_TRUE(WaitUntil([&] {
        completionShown = completionShown ||
                          !TopLevelWindows(updater.Id(), CompletionCaption, DialogClass).empty();
        return !updater.Running();
    })) << "the program did not end";
    EXPECT_FALSE(completionShown) << "the completion dialog was shown";
    EXPECT_EQ(updater.ExitCode(), 0);

    EXPECT_TRUE(ListDirectory(workDir).empty()) << "a file was written where the program started";
    EXPECT_TRUE(ListDirectory(gameDir).empty()) << "a file was written into the game directory";
    EXPECT_EQ(ListDirectory(dir_), (std::vector<std::string>{"cwd", "game"}));
    EXPECT_FALSE(FileExists(exeDir + TargetName)) << "a file was written beside the program";
    EXPECT_TRUE(KeyExists(MakerKeyPath));
}

INSTANTIATE_TEST_SUITE_P(Records, EnterBehindNotInstalledBoxTest,
                         ::testing::Values(NotInstalledCase{"NoMakerKey", false, REG_NONE, nullptr,
                                                            0},
                                           NotInstalledCase{"EmptyString", true, REG_SZ, "", 1}),
                         CaseLabel<NotInstalledCase>);

TEST_F(UpdaterTest, DataTypeErrorIsShownThenNotInstalled) {
    const DWORD number = 42;
    ASSERT_TRUE(SetInstallRecord(REG_DWORD, &number, sizeof number));
    Process updater = StartUpdater();

    HWND error = WaitForWindow(updater, ErrorCaption, DialogClass);
    ASSERT_NE(error, nullptr) << "no error box";
    EXPECT_EQ(DialogText(error), "'GameDir' のデータ型が不正です.");
    EXPECT_TRUE(DialogHasIcon(error));
    ASSERT_TRUE(PressOk(error));

    ExpectNotInstalledEnd(updater, dir_);
}

// An install record the user may read but not change is still the game's
// record: the lookup only reads.
TEST_F(UpdaterTest, ReadOnlyInstallRecordStillUpdates) {
    ASSERT_TRUE(SetGameDir(dir_ + "\\"));
    ASSERT_TRUE(SetProductKeyAccess("D:(A;;KR;;;WD)"));
    ASSERT_TRUE(CanOpenProductKey(KEY_READ));
    ASSERT_FALSE(CanOpenProductKey(KEY_ALL_ACCESS)) << "the key is not read-only";

    ExpectUpdateThroughStartButton(dir_ + "\\" + TargetName);
    // Let the next test remove the record, whatever happened above.
    EXPECT_TRUE(SetProductKeyAccess("D:(A;;KA;;;WD)"));
}

// --- An error that reaches the entry ------------------------------------------------

BOOL CALLBACK TakeFirstLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
    *reinterpret_cast<WORD*>(param) = language;
    return FALSE;
}

// Replaces the RCDATA resource `name` of the program at `exePath` by
// `data`, in whatever language the program tags it with; false on failure.
bool ReplaceResource(const std::string& exePath, const char* name, const std::string& data) {
    WORD language = 0;
    bool found = false;
    if (HMODULE module = LoadLibraryExA(exePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        EnumResourceLanguagesA(module, reinterpret_cast<LPCSTR>(RT_RCDATA), name, TakeFirstLanguage,
                               reinterpret_cast<LONG_PTR>(&language));
        found =
            FindResourceExA(module, reinterpret_cast<LPCSTR>(RT_RCDATA), name, language) != nullptr;
        FreeLibrary(module);
    }
    if (!found) return false;
    HANDLE update = BeginUpdateResourceA(exePath.c_str(), FALSE);
    if (update == nullptr) return false;
    const bool replaced =
        UpdateResourceA(update, reinterpret_cast<LPCSTR>(RT_RCDATA), name, language,
                        const_cast<char*>(data.data()), static_cast<DWORD>(data.size())) != 0;
    return EndUpdateResourceA(update, replaced ? FALSE : TRUE) != 0 && replaced;
}

// A damaged window layout fails the window's construction outside its
// creation handler, so the error reaches the entry: the error box, no
// window, exit code 2.
TEST_F(UpdaterTest, DamagedLayoutIsShownAndEndsWithTwo) {
    ASSERT_TRUE(SetGameDir(dir_ + "\\"));
    const std::string damaged = dir_ + "\\bin\\update.exe";
    ASSERT_TRUE(MakeDirectories(dir_ + "\\bin"));
    ASSERT_TRUE(CopyFileA(exe_.c_str(), damaged.c_str(), TRUE)) << GetLastError();
    ASSERT_TRUE(ReplaceResource(damaged, "TFORM1", "[Form1 TForm1]\nShade = clBlue\n"));

    Process updater = Process::Start(damaged, dir_);
    ASSERT_TRUE(updater.Started()) << updater.Error();
    HWND error = WaitForWindow(updater, ErrorCaption, DialogClass);
    ASSERT_NE(error, nullptr) << "no error box";
    EXPECT_EQ(DialogText(error), "フォーム記述の Form1.Shade が不明です.");
    EXPECT_TRUE(DialogHasIcon(error));
    EXPECT_TRUE(TopLevelWindows(updater.Id(), FormCaption).empty());
    ASSERT_TRUE(PressOk(error));

    EXPECT_EQ(updater.ExitCode(), 2);
    EXPECT_EQ(ListDirectory(dir_), std::vector<std::string>{"bin"}) << "a file was written";
}

// --- One copy at a time ------------------------------------------------------------------

TEST_F(UpdaterTest, SecondCopyEndsWithOneWhileTheFirstRuns) {
    ASSERT_TRUE(SetGameDir(dir_ + "\\"));
    Process first = StartUpdater();
    const Form form = WaitForForm(first);
    ASSERT_NE(form.window, nullptr);

    Process second = StartUpdater();
    EXPECT_EQ(second.ExitCode(), 1);
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(IsWindowVisible(form.window));
    EXPECT_TRUE(IsWindowEnabled(form.start));

    Click(form.exit);
    EXPECT_EQ(first.ExitCode(), 0);

    Process third = StartUpdater();
    const Form again = WaitForForm(third);
    ASSERT_NE(again.window, nullptr) << "a new copy did not start after the first ended";
    CloseByFrame(again.window);
    EXPECT_EQ(third.ExitCode(), 0);
    EXPECT_TRUE(ListDirectory(dir_).empty());
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!ReadPathArguments(argc, argv, "updater_e2e_test",
                           {{"exe", &ExePath}, {"content", &ContentPath}}))
        return 2;
    return RUN_ALL_TESTS();
}
