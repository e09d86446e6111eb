// drive: works update.exe from a script, through the same driver as the
// end-to-end tests.
//
//   drive set-gamedir DIR                 record DIR as the game's directory
//   drive demo EXE [--screenshot OUT.bmp] start EXE, save a picture of its
//                                         window, press start, confirm the
//                                         completion dialog, wait for the end
//       [--caption TEXT] [--start TEXT] [--exit TEXT]
//                                         the window's caption and buttons
//                                         (default: the default updater's)
//       [--not-installed CAPTION]         expect, instead of the window, the
//                                         not-installed box of this caption,
//                                         confirm it and wait for the end
//   drive picture EXE OUT.bmp             start EXE (any program), save a
//                                         picture of the first window it
//                                         shows, then end it
//
// The driver is DPI-aware: at a DPI above 96 its pictures hold the pixels
// the screen shows, not Wine's 96-DPI mapping of them.
// Exit code 0 when everything happened as described and EXE exited with 0,
// 1 when not, 2 for bad usage. Messages are ASCII, but for EXE's texts,
// which are in the ANSI code page as they came in.
#include "tests/e2e/Driver.h"
#include "tests/e2e/InstallFixtures.h"
#include "tests/e2e/StartButton.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

using namespace e2e;

int Usage() {
    std::fputs("usage: drive set-gamedir DIR\n"
               "       drive demo EXE [--screenshot OUT.bmp] [--caption TEXT] [--start TEXT]\n"
               "                      [--exit TEXT] [--not-installed CAPTION]\n"
               "       drive picture EXE OUT.bmp\n",
               stderr);
    return 2;
}

int Fail(const char* what) {
    std::fprintf(stderr, "drive: %s\n", what);
    return 1;
}

// Under Xvfb no window manager draws frames; Wine draws them itself when its
// X11 driver is told the windows are not decorated by anyone else, so the
// screenshot shows the window as a user sees it.
void LetWineDrawFrames() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "Decorated", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    RegCloseKey(key);
}

int WaitForEnd(const Process& updater) {
    DWORD code = 0;
    if (!updater.WaitExit(code)) return Fail("the updater did not end");
    std::printf("drive: update.exe exited with code %lu\n", static_cast<unsigned long>(code));
    return code == 0 ? 0 : 1;
}

// The box comes before the window is shown; the program ends once it is
// confirmed.
int ConfirmNotInstalled(const Process& updater, const std::string& caption) {
    HWND box = WaitForWindow(updater, caption.c_str(), DialogClass);
    if (box == nullptr) return Fail("no not-installed box appeared");
    std::printf("drive: not-installed box shown: %s\n", DialogText(box).c_str());
    HWND ok = DialogOkButton(box);
    if (ok == nullptr) return Fail("the not-installed box has no OK button");
    Click(ok);
    return WaitForEnd(updater);
}

int Demo(const std::string& exe, const std::string& screenshot, const UpdaterCaptions& captions,
         const std::string& notInstalledCaption) {
    if (!screenshot.empty()) LetWineDrawFrames();
    Process updater = Process::Start(exe);
    if (!updater.Started()) return Fail(updater.Error().c_str());
    if (!notInstalledCaption.empty()) return ConfirmNotInstalled(updater, notInstalledCaption);
    bool saved = true;
    const StartButtonRun run = RunStartButton(
        updater,
        [&](HWND form) {
            std::puts("drive: window shown");
            if (screenshot.empty()) return true;
            // Let the first paint reach the screen before the picture is taken.
            Sleep(1000);
            saved = SaveBmp(CaptureWindow(form), screenshot);
            if (saved) std::printf("drive: screenshot saved to %s\n", screenshot.c_str());
            return saved;
        },
        captions);
    if (run.form == nullptr) return Fail("the updater window did not appear");
    if (run.start == nullptr) return Fail("the window has no start button");
    if (!saved) return Fail("cannot save the screenshot");
    if (!run.Completed()) return Fail("no completion dialog (did the update fail?)");
    if (!run.confirmed) return Fail("the completion dialog could not be confirmed");
    std::puts("drive: completion dialog shown and confirmed");
    if (run.exitCode < 0) return Fail("the updater did not end");
    std::printf("drive: update.exe exited with code %ld\n", run.exitCode);
    return run.exitCode == 0 ? 0 : 1;
}

BOOL CALLBACK TakeShownWindow(HWND window, LPARAM param) {
    auto& [pid, found] = *reinterpret_cast<std::pair<DWORD, HWND>*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != pid || !IsWindowVisible(window)) return TRUE;
    found = window;
    return FALSE;
}

int Picture(const std::string& exe, const std::string& out) {
    LetWineDrawFrames();
    Process program = Process::Start(exe);
    if (!program.Started()) return Fail(program.Error().c_str());
    std::pair<DWORD, HWND> query{program.Id(), nullptr};
    if (!WaitUntil([&] {
            EnumWindows(TakeShownWindow, reinterpret_cast<LPARAM>(&query));
            return query.second != nullptr;
        }))
        return Fail("the program showed no window");
    // Let the first paint reach the screen before the picture is taken.
    Sleep(1500);
    if (!SaveBmp(CaptureWindow(query.second), out)) return Fail("cannot save the picture");
    std::printf("drive: picture of \"%s\" saved to %s\n", TextOf(query.second).c_str(),
                out.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    SetProcessDPIAware();
    if (argc == 4 && std::strcmp(argv[1], "picture") == 0)
        return Picture(ToWindowsPath(argv[2]), ToWindowsPath(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "set-gamedir") == 0) {
        if (!SetGameDir(argv[2])) return Fail("cannot write the registry value");
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "demo") == 0) {
        std::string screenshot;
        UpdaterCaptions captions;
        std::string notInstalledCaption;
        for (int i = 3; i < argc; ++i) {
            if (i + 1 >= argc) return Usage();
            if (std::strcmp(argv[i], "--screenshot") == 0)
                screenshot = ToWindowsPath(argv[++i]);
            else if (std::strcmp(argv[i], "--caption") == 0)
                captions.form = argv[++i];
            else if (std::strcmp(argv[i], "--start") == 0)
                captions.start = argv[++i];
            else if (std::strcmp(argv[i], "--exit") == 0)
                captions.exit = argv[++i];
            else if (std::strcmp(argv[i], "--not-installed") == 0)
                notInstalledCaption = argv[++i];
            else
                return Usage();
        }
        return Demo(ToWindowsPath(argv[2]), screenshot, captions, notInstalledCaption);
    }
    return Usage();
}
