// The start-button scenario of the default updater, as a user plays it: the
// window comes up, the start button is pressed, the first box that follows
// (the completion dialog or the error box) is read and confirmed, and the
// program's end is awaited. The one copy every program that drives
// update.exe through an update uses.
#pragma once

#include "tests/e2e/Driver.h"
#include "tests/e2e/UpdaterTexts.h"

#include <functional>
#include <string>

namespace e2e {

struct StartButtonRun {
    // The updater window and its two buttons; null when they did not appear.
    HWND form = nullptr;
    HWND start = nullptr;
    HWND exit = nullptr;
    // The first box after the press: null when none came before the program
    // ended or the wait ran out. Its caption and text, whether it showed an
    // icon, and whether both buttons were disabled while it was up.
    HWND box = nullptr;
    std::string boxCaption;
    std::string boxText;
    bool boxIcon = false;
    bool buttonsDisabled = false;
    // The box's OK button was pressed and the box went.
    bool confirmed = false;
    // The window was still shown a moment after the box had gone.
    bool openAfterBox = false;
    // The program's exit code; -1 when it did not end.
    long exitCode = -1;

    bool WindowShown() const { return start != nullptr && exit != nullptr; }
    bool Completed() const { return box != nullptr && boxCaption == CompletionCaption; }
};

// The captions the window and its buttons are found by: the default
// updater's, or those of another identity's texts.
struct UpdaterCaptions {
    std::string form = FormCaption;
    std::string start = StartCaption;
    std::string exit = ExitCaption;
};

// Plays the scenario on a started updater. `beforePress`, when given, runs
// once the window is there and before the start button is pressed (to take
// a picture, say); when it returns false, the button is not pressed. The
// start button is pressed only when it was found. After
// any box but the completion dialog (an error leaves the window open), and
// when no box came, the window is closed by its frame so that the program
// ends; after the completion dialog the program must end by itself.
StartButtonRun RunStartButton(const Process& updater,
                              const std::function<bool(HWND form)>& beforePress = {},
                              const UpdaterCaptions& captions = {});

} // namespace e2e
