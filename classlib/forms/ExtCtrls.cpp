#include "classlib/forms/ExtCtrls.h"

void RegisterExtCtrls() {
    static TControlClass image{"TImage", MakeControl<TImage>};
    RegisterControlClass(image);
}

TImage::~TImage() = default;

TCanvas* TImage::Canvas() {
    if (!Canvas_) {
        Canvas_ = std::make_unique<TCanvas>(Width(), Height());
        Canvas_->OnChange = [this] {
            if (HandleAllocated()) InvalidateRect(Handle(), nullptr, FALSE);
        };
    }
    return Canvas_.get();
}

void TImage::SetBounds(int left, int top, int width, int height) {
    if (width != Width() || height != Height()) Canvas_.reset();
    TWinControl::SetBounds(left, top, width, height);
}

TCreateParams TImage::CreateParams() {
    RegisterRoutedClass("TImage", 0, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    TCreateParams params;
    params.ClassName = "TImage";
    params.Style = WS_VISIBLE;
    return params;
}

LRESULT TImage::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // The bitmap covers the whole window; without one, the class brush.
        if (Canvas_) return 1;
        break;
    case WM_PAINT: {
        TPaintScope paint(Handle());
        if (Canvas_) {
            const RECT& r = paint.Area();
            BitBlt(paint.Dc(), r.left, r.top, r.right - r.left, r.bottom - r.top, Canvas_->Handle(),
                   r.left, r.top, SRCCOPY);
        }
        return 0;
    }
    default:
        break;
    }
    return TWinControl::WndProc(message, wParam, lParam);
}
