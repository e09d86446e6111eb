// What the command line reports when a run fails: "<program>: <file>: <reason>",
// exit status 1.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace cli {

// The running tool's name ("paypack", "mkupdater"), set first thing in main:
// messages start with it and its outputs' temporaries carry it.
inline std::string ProgramName = "tool";

struct Failure {
    std::string File;
    std::string Reason;
};

inline std::string SystemReason(int error) {
    return error != 0 ? std::strerror(error) : "unknown error";
}

// The name a file goes by in messages: "stdin" or "stdout" for "-".
inline std::string InputName(const std::string& operand) {
    return operand == "-" ? "stdin" : operand;
}
inline std::string OutputName(const std::string& operand) {
    return operand == "-" ? "stdout" : operand;
}

} // namespace cli
