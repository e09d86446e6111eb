// The program entry's error boundary. Whatever a step of the entry lets
// escape, of any kind (a class library Exception, std::bad_alloc, an object
// of no class of ours), ends in the application's error box and a result the
// entry turns into its exit code: never in the runtime's abort.
#pragma once

// Runs STEP. Returns true when it returned; false when an exception escaped
// it, after TApplication::HandleException has shown it in the error box
// (and the player has closed the box).
bool RunReportingErrors(void (*step)());
