// The plain test programs' runner: a program is a table of named cases, each
// a function that calls Check; main runs them all and exits 1 when a check
// failed, printing every failure with its case.
#pragma once

#include <cstdio>

namespace ships {

struct Case {
    const char* name;
    void (*run)();
};

inline int Failures = 0;
inline const char* CurrentCase = "";

inline void Check(bool passed, const char* what) {
    if (!passed) {
        ++Failures;
        std::printf("FAIL %s: %s\n", CurrentCase, what);
    }
}

template <unsigned N> int RunCases(const Case (&cases)[N]) {
    unsigned failedCases = 0;
    for (const Case& c : cases) {
        CurrentCase = c.name;
        const int before = Failures;
        c.run();
        const bool passed = Failures == before;
        failedCases += passed ? 0 : 1;
        std::printf("%s %s\n", passed ? "ok  " : "FAIL", c.name);
    }
    std::printf("%u of %u cases failed\n", failedCases, N);
    return failedCases ? 1 : 0;
}

} // namespace ships
