// Runs another program and collects what it says, for the steps a tool hands
// to one (signing with osslsigncode). Arguments go to it as they are, with no
// shell between.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct ProgramRun {
    bool Started = false; // false: not found on PATH, or not executable
    int ExitCode = -1;    // -1 when it was ended by a signal
    std::string Output;   // its standard output and error, interleaved
};

// Runs `argv[0]`, looked up in PATH (on Windows in PATH alone, with ".exe"
// added), with standard input from /dev/null (NUL), and waits for it. Raises Failure naming argv[0]
// when no pipe or process can be made.
ProgramRun RunProgram(const std::vector<std::string>& argv);

} // namespace cli
