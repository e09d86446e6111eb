// The one error boundary of a command-line tool: what its run raises becomes
// a message on stderr under the tool's name and the exit status the tools
// share (0 success, 1 a failed run, 2 bad usage).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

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
