#include "app/EntryBoundary.h"

#include "classlib/forms/Application.h"

bool RunReportingErrors(void (*step)()) {
    try {
        step();
        return true;
    } catch (...) {
        Application->HandleException(nullptr);
        return false;
    }
}
