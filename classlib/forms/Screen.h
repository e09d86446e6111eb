// The screen metrics object.
#pragma once

class TScreen {
public:
    // The primary display, in pixels.
    int Width() const;
    int Height() const;
};

extern TScreen* Screen;
