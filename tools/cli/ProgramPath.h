// Where the running program's own file is, for files that ship beside it.
#pragma once

#include <string>

namespace cli {

// The directory holding the running executable; empty when unknown.
std::string ProgramDirectory();

} // namespace cli
