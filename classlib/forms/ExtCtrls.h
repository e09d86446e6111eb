// The image: a child window of its own ("TImage") showing a bitmap that is
// drawn through its canvas.
#pragma once

#include "classlib/forms/Controls.h"
#include "classlib/forms/Graphics.h"

#include <memory>

class TImage : public TWinControl {
public:
    using TWinControl::TWinControl;
    ~TImage() override;

    // The drawing surface. Its first use makes a bitmap of the image's size,
    // which is kept, so what is drawn survives every repaint; raises
    // EGraphicsError when the bitmap cannot be made.
    TCanvas* Canvas();

    // A new size drops the bitmap: the next use of Canvas makes one of the
    // new size, to be drawn again (a form laid out for another DPI).
    void SetBounds(int left, int top, int width, int height) override;

protected:
    TCreateParams CreateParams() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<TCanvas> Canvas_;
};

// Registers TImage for form descriptions (RegisterControlClass).
void RegisterExtCtrls();
