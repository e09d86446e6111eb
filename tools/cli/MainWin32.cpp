#include "tools/cli/ToolMain.h"
#include "tools/cli/Win32Files.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

// The command line arrives in UTF-16 (linked with -municode), so a name the
// ANSI code page cannot spell survives; the tools see UTF-8, and the file
// layer turns it back into UTF-16 for the system.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(cli::Utf8(argv[i]));
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    // "-" carries payload bytes, and messages keep their line ends as written.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Messages name files in UTF-8. A run ended by Ctrl-C leaves the console
    // in UTF-8, which the shell shows as well.
    const UINT consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage != 0) SetConsoleOutputCP(CP_UTF8);
    const int status = ToolMain(argc, pointers.data());
    std::fflush(stdout);
    std::fflush(stderr);
    if (consoleCodePage != 0) SetConsoleOutputCP(consoleCodePage);
    return status;
}
