// Where the updater's process takes its DLLs from. The updater is run from a
// downloads folder, where anyone can leave a DLL named like a system one, and
// the loader's standard search looks in the program's own directory (and the
// current one) before the system directory. Only the system directory may be
// searched.
//
// The executable imports directly only DLLs that Windows takes from its list
// of known DLLs, never from a search (see DllSafety.cpp). Everything loaded
// later by name, by us or by the system's own DLLs on our behalf (theming,
// the common controls, drawing helpers, what a message box needs), is
// searched for after RestrictDllSearch has run.
#pragma once

namespace DllSafety {

// The DLLs loaded by full system path at the start: the ones the window, its
// controls, the banner's drawing and the message boxes load by name and that
// the restricted search does not keep to the system directory everywhere
// (see DllSafety.cpp). Null-terminated.
extern const char* const PreloadedDlls[];

// Restricts the search by name of every later load in the process, the
// system DLLs' own loads and their dependencies included, to the system
// directory (SetDefaultDllDirectories). Where Windows lacks that function
// (Vista and 7 without KB2533623) it takes the current directory out of the
// search (SetDllDirectory) instead. Then calls PreloadSystemDlls. Looks both
// functions up at run time, so the program starts on every system. Never
// fails: a step the system does not offer is skipped. Uses only kernel32 and
// the stack, so it may run before the C runtime is initialised.
void RestrictDllSearch();

// Loads each of PreloadedDlls by its full path in the system directory, so a
// later load by name finds it already in the process. `loadFlags` are
// LoadLibraryEx's and say where the DLLs' own dependencies are searched for:
// 0 once the search is restricted (the process's default, the system
// directory); LOAD_WITH_ALTERED_SEARCH_PATH where it is not (the DLL's own
// directory first, and not the program's). A DLL the system lacks is skipped.
void PreloadSystemDlls(unsigned long loadFlags);

} // namespace DllSafety

// The program's entry point, in place of the C runtime's (linked with
// -e): restricts the DLL search before the runtime's start-up or any static
// constructor runs, then hands over to the runtime's WinMainCRTStartup.
extern "C" int UpdaterEntry();
