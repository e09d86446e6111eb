#include "tests/e2e/StartButton.h"

namespace e2e {

StartButtonRun RunStartButton(const Process& updater,
                              const std::function<bool(HWND form)>& beforePress,
                              const UpdaterCaptions& captions) {
    StartButtonRun run;
    run.form = WaitForWindow(updater, captions.form.c_str());
    if (run.form != nullptr) {
        run.start = FindButton(run.form, captions.start.c_str());
        run.exit = FindButton(run.form, captions.exit.c_str());
    }
    if (run.start != nullptr && (!beforePress || beforePress(run.form))) {
        Click(run.start);
        WaitUntil([&] {
            for (const char* caption : {ErrorCaption, CompletionCaption}) {
                const auto found = TopLevelWindows(updater.Id(), caption, DialogClass);
                if (!found.empty()) run.box = found.front();
            }
            return run.box != nullptr || !updater.Running();
        });
    }
    if (run.box != nullptr) {
        run.boxCaption = TextOf(run.box);
        run.boxText = DialogText(run.box);
        run.boxIcon = DialogHasIcon(run.box);
        run.buttonsDisabled =
            !IsWindowEnabled(run.start) && (run.exit == nullptr || !IsWindowEnabled(run.exit));
        if (HWND ok = DialogOkButton(run.box)) {
            Click(ok);
            run.confirmed =
                WaitUntil([&] { return !IsWindow(run.box) || !IsWindowVisible(run.box); });
        }
        Sleep(300);
        run.openAfterBox = IsWindow(run.form) && IsWindowVisible(run.form);
    }
    if (run.form != nullptr && !run.Completed() && IsWindow(run.form)) CloseByFrame(run.form);
    DWORD code = 0;
    if (updater.WaitExit(code)) run.exitCode = static_cast<long>(code);
    return run;
}

} // namespace e2e
