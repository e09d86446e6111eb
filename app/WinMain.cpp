// The program's entry: one copy at a time, the updater window as the main
// window. Exit codes: 0 after a normal run, 1 when another copy is running,
// 2 when an update failed or an error reached this entry (RunExitCode).
#include "app/AppConstants.h"
#include "app/Unit1.h"
#include "app/UpdaterLogic.h"

#include <windows.h>

namespace {

HANDLE InstanceMutex = nullptr;

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    InstanceMutex = CreateMutexA(nullptr, TRUE, InstanceMutexName);
    // Set to ERROR_ALREADY_EXISTS when another copy holds it, to 0 when the
    // mutex is new; anything else is a failed creation, which ends us too.
    if (GetLastError() != 0) return 1;
    bool errorReachedEntry = false;
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (...) {
        errorReachedEntry = true;
        Application->HandleException(nullptr);
    }
    ReleaseMutex(InstanceMutex);
    return RunExitCode(UpdateStarted, UpdateCompleted, errorReachedEntry);
}
