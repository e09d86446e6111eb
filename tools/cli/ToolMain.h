// The entry point of a command-line tool, defined by the tool. The program's
// own entry point (tools/cli/MainPosix.cpp, MainWin32.cpp) calls it with the
// arguments in UTF-8 and returns what it returns.
#pragma once

int ToolMain(int argc, char** argv);
