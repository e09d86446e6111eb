// The one error boundary of a command-line tool: what its run raises becomes
// a message on stderr under the tool's name and the exit status the tools
// share (ExitStatusRule).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

// The rule of the tools' exit status, as their --help gives it. What decides
// between 1 and 2 is whose fault it is: 2 when what the maker wrote is wrong
// (the command line, a project or texts file), 1 when a file it names or
// the system fails, however well it was asked for.
inline constexpr char ExitStatusRule[] =
    "Exit status, the same in mkupdater and paypack:\n"
    "  0  done\n"
    "  1  an input or the system failed: a file cannot be read (missing, a directory,\n"
    "     too large), is not what it is given as (an empty CONTENT, a stub that is an\n"
    "     updater or no stub, an icon that is no .ico, a payload that is an updater),\n"
    "     is damaged; OUT cannot be written (it exists, is an input, has no\n"
    "     directory); signing failed; out of memory\n"
    "  2  the invocation or the project is wrong: an option or operand, a value (a\n"
    "     name, a text, a version, a URL), a project or texts file's line or key\n"
    "     (unknown, twice, missing, not \"key = value\", not UTF-8)\n";

// Bad usage: the message, then the tool's usage text; exit status 2.
struct UsageError {
    std::string Reason;
};

// Sets ProgramName to `name`, removes the temporaries of a run ended by a
// signal, and runs `run` on the arguments after the program's own name.
// Failure gives "<name>: <file>: <reason>" and 1; running out of memory or
// any other std::exception gives its message and 1.
int RunTool(const char* name, const char* usage, int argc, char** argv,
            const std::function<int(const std::vector<std::string>&)>& run);

} // namespace cli
