#include "classlib/forms/Screen.h"

#include <windows.h>

namespace {

TScreen TheScreen;

} // namespace

TScreen* Screen = &TheScreen;

int TScreen::Width() const {
    return GetSystemMetrics(SM_CXSCREEN);
}
int TScreen::Height() const {
    return GetSystemMetrics(SM_CYSCREEN);
}
