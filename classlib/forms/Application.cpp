#include "classlib/forms/Application.h"

#include "classlib/forms/ApplicationText.h"
#include "classlib/forms/ExtCtrls.h"
#include "classlib/forms/StdCtrls.h"
#include "classlib/win32/WideText.h"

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
    // Every PeekMessage first handles the messages sent to the thread,
    // whatever its filter. The quit request is taken whatever the filter too:
    // it is put back, and the rest waits for the message loop.
    const auto take = [](MSG& message, UINT first, UINT last, UINT types) {
        if (!PeekMessageA(&message, nullptr, first, last, PM_REMOVE | types)) return false;
        if (message.message != WM_QUIT) return true;
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
    };
    MSG message;
    while (take(message, WM_KEYFIRST, WM_KEYLAST, 0)) {
    }
    while (take(message, WM_MOUSEFIRST, WM_MOUSELAST, 0)) {
    }
    // Paint requests alone, so that a pending quit request does not hide
    // them. Bounded: a window that does not validate what it paints would
    // get its WM_PAINT again at once.
    for (int i = 0; i < MaxPaintsPerPump &&
                    take(message, WM_PAINT, WM_PAINT, PM_QS_PAINT | PM_QS_SENDMESSAGE);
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
    return MessageBox(Widen(text), Widen(caption), flags);
}

int TApplication::MessageBox(const std::wstring& text, const std::wstring& caption,
                             unsigned flags) {
    // No owner and task-modal: the box disables every window of the
    // application until it is closed, including a form not yet visible, and
    // is placed where a box of no window is.
    HWND active = GetActiveWindow();
    const int result = MessageBoxW(nullptr, text.c_str(), caption.c_str(), flags | MB_TASKMODAL);
    // A box without owner hands the activation to no window of ours when it
    // closes: the window that was active gets it back, or the keyboard
    // (Alt+F4 after a failed update) reaches nothing until it is clicked.
    if (active && IsWindow(active) && IsWindowVisible(active)) SetForegroundWindow(active);
    return result;
}

void TApplication::ShowException(const Exception& error) {
    // A message naming a path read as Unicode has it exactly in Utf8Message.
    const std::wstring message = error.Utf8Message.empty()
                                     ? Widen(error.Message)
                                     : Widen(error.Utf8Message, Utf8CodePage);
    MessageBox(BrokenIntoLines(ErrorBoxText(message)), Widen(Title()), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(TObject*) noexcept {
    try {
        ShowException(CurrentException());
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
