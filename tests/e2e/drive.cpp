// drive: works update.exe from a script, through the same driver as the
// end-to-end tests.
//
//   drive set-gamedir DIR                 record DIR as the game's directory
//   drive demo EXE [--screenshot OUT.bmp] start EXE, save a picture of its
//                                         window, press start, confirm the
//                                         completion dialog, wait for the end
//       [--caption TEXT] [--start TEXT]   the window's caption and start
//                                         button (default: the default
//                                         updater's)
//       [--not-installed CAPTION]         expect, instead of the window, the
//                                         not-installed box of this caption,
//                                         confirm it and wait for the end
//
// Exit code 0 when everything happened as described and EXE exited with 0,
// 1 when not, 2 for bad usage. Messages are ASCII, but for EXE's texts,
// which are in the ANSI code page as they came in.
#include "tests/e2e/Driver.h"
#include "tests/e2e/InstallFixtures.h"
#include "tests/e2e/UpdaterTexts.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace e2e;

// The class library's caption of an information box, the same for every
// identity.
constexpr char CompletionCaption[] = "情報";

struct DemoTexts {
    std::string caption = FormCaption;
    std::string start = StartCaption;
    std::string notInstalledCaption; // empty: the game is expected installed
};

int Usage() {
    std::fputs("usage: drive set-gamedir DIR\n"
               "       drive demo EXE [--screenshot OUT.bmp] [--caption TEXT] [--start TEXT]\n"
               "                      [--not-installed CAPTION]\n",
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

int Demo(const std::string& exe, const std::string& screenshot, const DemoTexts& texts) {
    if (!screenshot.empty()) LetWineDrawFrames();
    Process updater = Process::Start(exe);
    if (!updater.Started()) return Fail(updater.Error().c_str());
    if (!texts.notInstalledCaption.empty())
        return ConfirmNotInstalled(updater, texts.notInstalledCaption);
    HWND form = WaitForWindow(updater, texts.caption.c_str());
    if (form == nullptr) return Fail("the updater window did not appear");
    HWND start = FindButton(form, texts.start.c_str());
    if (start == nullptr) return Fail("the window has no start button");
    std::puts("drive: window shown");

    if (!screenshot.empty()) {
        // Let the first paint reach the screen before the picture is taken.
        Sleep(1000);
        if (!SaveBmp(CaptureWindow(form), screenshot)) return Fail("cannot save the screenshot");
        std::printf("drive: screenshot saved to %s\n", screenshot.c_str());
    }

    Click(start);
    HWND done = WaitForWindow(updater, CompletionCaption, "#32770");
    if (done == nullptr) return Fail("no completion dialog (did the update fail?)");
    std::puts("drive: completion dialog shown, confirming it");
    HWND ok = DialogOkButton(done);
    if (ok == nullptr) return Fail("the completion dialog has no OK button");
    Click(ok);
    return WaitForEnd(updater);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "set-gamedir") == 0) {
        if (!SetGameDir(argv[2])) return Fail("cannot write the registry value");
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "demo") == 0) {
        std::string screenshot;
        DemoTexts texts;
        for (int i = 3; i < argc; ++i) {
            if (i + 1 >= argc) return Usage();
            if (std::strcmp(argv[i], "--screenshot") == 0)
                screenshot = ToWindowsPath(argv[++i]);
            else if (std::strcmp(argv[i], "--caption") == 0)
                texts.caption = argv[++i];
            else if (std::strcmp(argv[i], "--start") == 0)
                texts.start = argv[++i];
            else if (std::strcmp(argv[i], "--not-installed") == 0)
                texts.notInstalledCaption = argv[++i];
            else
                return Usage();
        }
        return Demo(ToWindowsPath(argv[2]), screenshot, texts);
    }
    return Usage();
}
