#include "app/DllSafety.h"

#include <windows.h>

// What the loader searches for, and what it never does ("Dynamic-Link Library
// Search Order", Microsoft Learn, and the registry key it names,
// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs): a known
// DLL always comes from the system's own copy, without a search, and so do
// its dependencies. The DLLs the executable imports directly are known DLLs:
// KERNEL32, USER32, GDI32, ADVAPI32 and MSVCRT are in that key on the
// versions this program supports (Vista to 11; the list differs between
// versions, and the key on the machine is what counts). COMCTL32 is not one:
// it is imported with a delayed load (app/CMakeLists.txt), so its first call
// loads it, after RestrictDllSearch, and the manifest's dependency on common
// controls 6 takes it from the system's side-by-side store.
//
// Loaded later by name, on the program's behalf, and preloaded by full path:
// - uxtheme, dwmapi, msimg32 and cryptbase are not known DLLs. uxtheme and
//   msimg32 are what the window, its buttons and the banner load (measured
//   under Wine with WINEDEBUG=+loaddll). dwmapi (which the theming uses) and
//   cryptbase (to which advapi32 forwards its random numbers on Windows 7)
//   are loaded by name on Windows.
// - ole32 is a known DLL on Windows, but Wine loads it, and msimg32, from the
//   program's directory even after SetDefaultDllDirectories (measured with
//   tests/dll): those loads do not go through the restricted search.
// COMCTL32 must not be among them: its copy in the system directory is
// version 5, not the one the manifest asks for.
const char* const DllSafety::PreloadedDlls[] = {
    "uxtheme.dll", "dwmapi.dll", "msimg32.dll", "cryptbase.dll", "ole32.dll", nullptr,
};

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCSTR);

// GetProcAddress's result as the function type it is.
template <class Function> Function Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

void DllSafety::RestrictDllSearch() {
    // Already in the process: imported by the executable.
    const HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    if (kernel32 == nullptr) return;

    const auto setDefaultDllDirectories =
        Lookup<SetDefaultDllDirectoriesFunction>(kernel32, "SetDefaultDllDirectories");
    if (setDefaultDllDirectories != nullptr &&
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        PreloadSystemDlls(0);
        return;
    }
    // The standard search then still begins in the program's directory: only
    // the preloading keeps a planted copy out.
    const auto setDllDirectory = Lookup<SetDllDirectoryFunction>(kernel32, "SetDllDirectoryA");
    if (setDllDirectory != nullptr) setDllDirectory("");
    PreloadSystemDlls(LOAD_WITH_ALTERED_SEARCH_PATH);
}

void DllSafety::PreloadSystemDlls(unsigned long loadFlags) {
    char path[MAX_PATH];
    const UINT directoryLength = GetSystemDirectoryA(path, MAX_PATH);
    if (directoryLength == 0 || directoryLength >= MAX_PATH) return;
    for (const char* const* name = PreloadedDlls; *name != nullptr; ++name) {
        // The C runtime may not be initialised yet: no strcpy.
        UINT length = directoryLength;
        if (path[length - 1] != '\\') path[length++] = '\\';
        const char* c = *name;
        for (; *c != '\0' && length < MAX_PATH - 1; ++c)
            path[length++] = *c;
        if (*c != '\0') continue; // no room for the whole name
        path[length] = '\0';
        // The module stays loaded for good.
        LoadLibraryExA(path, nullptr, loadFlags);
    }
}

extern "C" int WinMainCRTStartup();

// The stack the loader hands over need not have the alignment the compiler
// assumes.
extern "C" __attribute__((force_align_arg_pointer)) int UpdaterEntry() {
    DllSafety::RestrictDllSearch();
    return WinMainCRTStartup();
}
