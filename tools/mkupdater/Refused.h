// A make refused before anything is written: each reason "what: why", all of
// them reported. InputUnusable marks a run that failed on a file or the
// system (exit 1) rather than on what the maker wrote (exit 2).
#pragma once

#include <string>
#include <vector>

struct Refused {
    std::vector<std::string> Reasons;
    bool InputUnusable = false;
};
