// The program entry's error boundary. Whatever a step of the entry lets
// escape, of any kind (a class library Exception, std::bad_alloc, an object
// of no class of ours), ends in the application's error box and a result the
// entry turns into its exit code: never in the runtime's abort.
#pragma once

#include "classlib/forms/Application.h"

// Runs STEP. Returns true when it returned; false when an exception escaped
// it, after TApplication::HandleException has shown it in the error box
// (and the player has closed the box). A template, so that each step is
// compiled into its caller's one exception table, as if written there.
template <class Step>
bool RunReportingErrors(Step step) {
    try {
        step();
        return true;
    } catch (...) {
        Application->HandleException(nullptr);
        return false;
    }
}
