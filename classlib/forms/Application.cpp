#include "classlib/forms/Application.h"

#include "classlib/forms/ApplicationText.h"
#include "classlib/forms/ExtCtrls.h"
#include "classlib/forms/StdCtrls.h"

#include <commctrl.h>

namespace {

TApplication TheApplication;

// More than the program has windows, each of which validates what it paints.
constexpr int MaxPaintsPerPump = 64;

} // namespace

TApplication* Application = &TheApplication;

TApplication::TApplication() : TComponent(nullptr) {
    SetExceptionHandler([](TObject* sender) { Application->HandleException(sender); });
}

TApplication::~TApplication() {
    // The forms go first: their windows' last messages may still need the
    // handler.
    DestroyComponents();
    SetExceptionHandler(nullptr);
}

void TApplication::Initialize() {
    RegisterStdCtrls();
    RegisterExtCtrls();
    // Loads the common controls the manifest asks for, so the buttons are
    // drawn in the system's current style.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
}

void TApplication::Run() {
    if (MainForm_) MainForm_->Show();
    while (!QuitReceived_)
        if (!ProcessMessage()) WaitMessage();
}

void TApplication::ProcessMessages() {
    while (ProcessMessage()) {
    }
}

void TApplication::ProcessPaintAndSentMessages() {
    // Every PeekMessage handles the messages sent to the thread first,
    // whatever its filter; PM_QS_SENDMESSAGE makes that explicit.
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST,
                        PM_REMOVE | PM_QS_INPUT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
    }
    while (PeekMessageA(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST,
                        PM_REMOVE | PM_QS_INPUT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
    }
    // Bounded: a window that does not validate what it paints would get its
    // WM_PAINT again at once.
    for (int i = 0; i < MaxPaintsPerPump &&
                    PeekMessageA(&message, nullptr, WM_PAINT, WM_PAINT,
                                 PM_REMOVE | PM_QS_PAINT | PM_QS_SENDMESSAGE);
         ++i)
        DispatchMessageA(&message);
}

bool TApplication::ProcessMessage() {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    if (message.message == WM_QUIT) {
        QuitReceived_ = true;
    } else if (!IsKeyMessage(message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

bool TApplication::IsKeyMessage(const MSG& message) {
    if (message.message != WM_KEYDOWN) return false;
    TWinControl* control = TWinControl::FromHandle(message.hwnd);
    if (!control) return false;
    // A key can run a handler (Enter on a button); it is guarded like every
    // message a window procedure handles.
    try {
        return control->DialogKey(message.wParam);
    } catch (...) {
        HandleException(control);
        return true;
    }
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
    // No owner and task-modal: the box disables every window of the
    // application until it is closed, including a form not yet visible.
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags | MB_TASKMODAL);
}

void TApplication::ShowException(const Exception& error) {
    MessageBox(ErrorBoxText(error.Message), Title(), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(TObject*) noexcept {
    try {
        ShowException(Exception(CurrentExceptionMessage()));
    } catch (...) {
        // Only the box's own strings can fail here, when memory is gone;
        // the boundary goes on without the box.
    }
}

AnsiString TApplication::Title() const {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return ApplicationTitle(AnsiString(path, length));
}
