#include "classlib/forms/Dialogs.h"

#include "classlib/Texts.h"

#include <windows.h>

namespace {

HHOOK CentringHook = nullptr;

// Moves the first dialog window activated on this thread to the centre of
// the screen, then removes itself. The system places a box without owner in
// the middle of the work area, which is not the screen when a task bar takes
// part of it.
LRESULT CALLBACK CentreOnScreen(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND dialog = reinterpret_cast<HWND>(wParam);
        RECT r;
        GetWindowRect(dialog, &r);
        const int width = r.right - r.left;
        const int height = r.bottom - r.top;
        SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        UnhookWindowsHookEx(CentringHook);
        CentringHook = nullptr;
        return 0;
    }
    return CallNextHookEx(CentringHook, code, wParam, lParam);
}

} // namespace

int MessageDlg(const AnsiString& text, TMsgDlgType, TMsgDlgButtons, int) {
    // One kind and one button set exist: information with OK. A box of one
    // OK button takes Enter and Esc alike.
    CentringHook = SetWindowsHookExA(WH_CBT, CentreOnScreen, nullptr, GetCurrentThreadId());
    const int result = MessageBoxA(nullptr, text.c_str(), Texts::MsgDlgInformation,
                                   MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    if (CentringHook) {
        UnhookWindowsHookEx(CentringHook);
        CentringHook = nullptr;
    }
    return result == IDOK ? mrOk : result;
}
