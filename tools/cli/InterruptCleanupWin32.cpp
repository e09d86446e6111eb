#include "tools/cli/InterruptCleanup.h"

#include "tools/cli/Win32Files.h"

namespace cli {

namespace {

// Held by HoldInterrupts and over Path; the console handler takes it and
// never gives it back.
SRWLOCK Lock = SRWLOCK_INIT;

// Files, and directories to remove once the files in them are gone. An empty
// entry is a free slot.
constexpr int Slots = 16;
std::wstring Path[Slots];

BOOL WINAPI RemoveRegisteredAndEnd(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    // TerminateProcess rather than ExitProcess, whose library shutdown could
    // wait for a lock that the interrupted thread holds. Every temporary
    // still marked for deletion goes when its handle is closed with the
    // process.
    AcquireSRWLockExclusive(&Lock);
    for (const std::wstring& path : Path)
        if (!path.empty()) DeleteFileW(path.c_str());
    for (const std::wstring& path : Path)
        if (!path.empty()) RemoveDirectoryW(path.c_str());
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

} // namespace

void RemoveRegisteredOnInterrupt() {
    SetConsoleCtrlHandler(RemoveRegisteredAndEnd, TRUE);
}

int RegisterForRemoval(const std::string& path) {
    const HoldInterrupts hold;
    for (int i = 0; i < Slots; ++i) {
        if (!Path[i].empty()) continue;
        Path[i] = Wide(path);
        return i;
    }
    return -1;
}

void Unregister(int slot) {
    const HoldInterrupts hold;
    if (slot >= 0 && slot < Slots) Path[slot].clear();
}

int WatchMapping(const void*, size_t, const std::string&, const std::string&) {
    return -1;
}

void UnwatchMapping(int) {}

HoldInterrupts::HoldInterrupts() {
    AcquireSRWLockExclusive(&Lock);
}

HoldInterrupts::~HoldInterrupts() {
    ReleaseSRWLockExclusive(&Lock);
}

} // namespace cli
