#include "classlib/forms/Scaling.h"

#include "classlib/forms/GdiHandles.h"

int ScaleByPpi(int value, int toPpi, int fromPpi) {
    if (toPpi == fromPpi) return value;
    return MulDiv(value, toPpi, fromPpi);
}

int SystemPixelsPerInch() {
    TScreenDc screen;
    const int ppi = screen.Get() ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 0;
    return ppi > 0 ? ppi : 96;
}
