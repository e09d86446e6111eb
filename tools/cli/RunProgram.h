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
// added), and waits for it. Its standard input is /dev/null (NUL); on POSIX,
// `input` when given, through a pipe (at most a pipe's buffer, 4,096 bytes,
// so that writing it never waits for the program). Raises Failure naming
// argv[0] when no pipe or process can be made.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string* input = nullptr);

} // namespace cli
