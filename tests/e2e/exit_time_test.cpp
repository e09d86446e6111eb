// The updater's end after its completion box, against a plain Win32 window
// program's (plain_window.cpp) that shows a box over its window too, under
// the same Wine: from the box's confirmation to the window's disappearance,
// the updater takes at most 0.3 s longer. The times, and those to the
// process's end, are printed. (Without a window manager, as on the test's
// display, Wine's X11 driver waits about 2 s each time it hides a framed
// window, the box's included; both programs pay that alike.)
//
//   exit_time_test --exe=update.exe --plain=plain_window.exe --content=CONTENT
#include "tests/e2e/Driver.h"
#include "tests/e2e/InstallFixtures.h"
#include "tests/e2e/UpdaterTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace e2e;

std::string ExePath;
std::string PlainPath;
std::string ContentPath;

constexpr ULONGLONG AllowanceMs = 300;
constexpr int Rounds = 3;

struct Ending {
    ULONGLONG windowGone = 0; // ms from the press of OK
    ULONGLONG processEnded = 0;
    bool ok = false;
};

// Confirms `box` and times the end of `window` and of `process`.
Ending TimeTheEnd(const Process& process, HWND window, HWND box) {
    Ending ending;
    HWND ok = DialogOkButton(box);
    if (ok == nullptr) return ending;
    const ULONGLONG pressed = GetTickCount64();
    Click(ok);
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (GetTickCount64() - pressed > DefaultTimeoutMs) return ending;
        Sleep(1);
    }
    ending.windowGone = GetTickCount64() - pressed;
    DWORD code = 0;
    if (!process.WaitExit(code)) return ending;
    ending.processEnded = GetTickCount64() - pressed;
    ending.ok = code == 0;
    return ending;
}

Ending PlainRun() {
    Process plain = Process::Start(PlainPath);
    if (!plain.Started()) return {};
    HWND window = WaitForWindow(plain, "plain window");
    HWND box = WaitForWindow(plain, "plain box", DialogClass);
    if (window == nullptr || box == nullptr) return {};
    return TimeTheEnd(plain, window, box);
}

Ending UpdaterRun(const std::string& dir) {
    Process updater = Process::Start(ExePath, dir);
    if (!updater.Started()) return {};
    HWND window = WaitForWindow(updater, FormCaption);
    if (window == nullptr) return {};
    Click(FindButton(window, StartCaption));
    HWND box = WaitForWindow(updater, CompletionCaption, DialogClass);
    if (box == nullptr) return {};
    return TimeTheEnd(updater, window, box);
}

ULONGLONG Median(std::vector<ULONGLONG> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

TEST(ExitTime, TheWindowGoesAsSoonAsAPlainProgramsAfterTheCompletionBox) {
    const std::string dir = "C:\\e2e\\exit-time";
    ASSERT_TRUE(RemoveTree(dir));
    ASSERT_TRUE(MakeDirectories(dir));
    ASSERT_TRUE(SetGameDir(dir + "\\"));

    std::vector<ULONGLONG> plainGone, plainEnded, updaterGone, updaterEnded;
    for (int round = 0; round < Rounds; ++round) {
        // Interleaved, so that load elsewhere meets both alike.
        const Ending plain = PlainRun();
        ASSERT_TRUE(plain.ok) << "the plain program did not run through, round " << round;
        const Ending updater = UpdaterRun(dir);
        ASSERT_TRUE(updater.ok) << "the updater did not run through, round " << round;
        plainGone.push_back(plain.windowGone);
        plainEnded.push_back(plain.processEnded);
        updaterGone.push_back(updater.windowGone);
        updaterEnded.push_back(updater.processEnded);
    }
    std::printf("from OK to the window's end (median of %d): plain %llu ms, updater %llu ms; "
                "to the process's end: plain %llu ms, updater %llu ms\n",
                Rounds, Median(plainGone), Median(updaterGone), Median(plainEnded),
                Median(updaterEnded));
    EXPECT_LE(Median(updaterGone), Median(plainGone) + AllowanceMs);

    std::string written;
    ASSERT_TRUE(ReadFileBytes(dir + "\\" + TargetName, written));
    std::string content;
    ASSERT_TRUE(ReadFileBytes(ContentPath, content));
    EXPECT_TRUE(written == content);
    RemoveTree(dir);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!ReadPathArguments(argc, argv, "exit_time_test",
                           {{"exe", &ExePath}, {"plain", &PlainPath}, {"content", &ContentPath}}))
        return 2;
    return RUN_ALL_TESTS();
}
