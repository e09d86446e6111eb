// dll_probe: loads DLLs by name the way the system's own DLLs do on a
// program's behalf, after one of the updater's protections, so a test can
// see from which directory each one came.
//
//   dll_probe none|restrict|preload NAME...
//
// none:     no protection, the loader's standard search (the control case:
//           a DLL planted in the probe's directory is taken);
// restrict: DllSafety::RestrictDllSearch, as update.exe's entry point does;
// preload:  only DllSafety::PreloadSystemDlls, as RestrictDllSearch does
//           where Windows cannot restrict the search.
//
// Prints each NAME with the path it was loaded from, or "not loaded".
// Exit code 0, or 2 for bad usage.
#include "app/DllSafety.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: dll_probe none|restrict|preload NAME...\n", stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "restrict") == 0) {
        DllSafety::RestrictDllSearch();
    } else if (std::strcmp(argv[1], "preload") == 0) {
        DllSafety::PreloadSystemDlls(LOAD_WITH_ALTERED_SEARCH_PATH);
    } else if (std::strcmp(argv[1], "none") != 0) {
        std::fprintf(stderr, "dll_probe: unknown protection %s\n", argv[1]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const HMODULE module = LoadLibraryA(argv[i]);
        char path[MAX_PATH] = "not loaded";
        if (module != nullptr) GetModuleFileNameA(module, path, MAX_PATH);
        std::printf("%s: %s\n", argv[i], path);
    }
    return 0;
}
