// The program's entry: its identity first, then one copy at a time, the
// updater window as the main window. Exit codes: 0 after a normal run, 1 when
// another copy is running, 2 when the identity cannot be read, when an update
// failed or when an error reached this entry (RunExitCode). What escapes a
// step here is shown by the entry's error boundary (EntryBoundary.h).
#include "app/EntryBoundary.h"
#include "app/Unit1.h"
#include "app/UpdaterLogic.h"
#include "identity/ProgramIdentity.h"

#include <windows.h>

namespace {

HANDLE InstanceMutex = nullptr;

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Even the mutex is named by the identity. Without one the program knows
    // no registry key, file or text of its product: it shows why and ends
    // before it has created anything.
    if (!RunReportingErrors(ReadProgramIdentity)) return RunExitCode(false, false, true);
    InstanceMutex =
        CreateMutexA(nullptr, TRUE, ProgramIdentity[IdentityField::InstanceMutexName].c_str());
    // Set to ERROR_ALREADY_EXISTS when another copy holds it, to 0 when the
    // mutex is new; anything else is a failed creation, which ends us too.
    if (GetLastError() != 0) return 1;
    const bool ran = RunReportingErrors([] {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    });
    ReleaseMutex(InstanceMutex);
    return RunExitCode(UpdateStarted, UpdateCompleted, !ran);
}
