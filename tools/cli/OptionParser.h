// The command line of a tool, read against its table of options.
//
// An option has a long name (--force), a letter (-f) or both, and takes a
// value or not. A value follows as the next argument (--mutex NAME, -p FILE),
// joined with = to a long name (--mutex=NAME) or to a letter (-pFILE).
// Letters without a value may be joined (-fq); one taking a value ends the
// group. "--" ends the options; "-" is an operand (standard input or output).
//
// As in Python's argparse, an argument that starts with - is never taken as
// a value: "--dir-value --mutex X" is a missing value, not a value name
// "--mutex" that no game would ever have. A value that starts with - is
// written joined: --dir-value=-x.
#pragma once

#include "tools/cli/RunTool.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct OptionSpec {
    std::string_view Name; // the long name with its dashes, "--force"; empty for none
    char Letter = 0;       // 'f' for -f; 0 for none
    bool TakesValue = false;
    // A value option may be given once, unless it is repeatable (the last counts).
    bool Repeatable = false;
};

struct GivenOption {
    size_t Index = 0;      // of its entry in the table
    std::string Spelling;  // as it was written, without the value: "--mutex", "-p"
    std::string Value;     // empty for an option without one
};

struct CommandLine {
    std::vector<GivenOption> Options; // in the order given
    std::vector<std::string> Operands;

    // The options given of the table entry `index`, and the last value given of it.
    bool Has(size_t index) const;
    std::optional<std::string> Value(size_t index) const;
};

// Reads `args` (without the program's own name) against `table`. Raises
// UsageError for an unknown option, a missing value, a value given to an
// option without one, and a value option given twice.
CommandLine ParseCommandLine(std::span<const OptionSpec> table,
                             const std::vector<std::string>& args);

} // namespace cli
