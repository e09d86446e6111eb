// Owners of the window and GDI handles the visual classes keep (the class
// library's one owner, Handle.h, with a trait per kind; null is empty), and
// scopes for device contexts.
#pragma once

#include "classlib/win32/Handle.h"

#include <windows.h>

// The library's own members are called TextOut and MessageBox; the ANSI
// functions are always named in full.
#undef TextOut
#undef MessageBox

struct TWindowTraits : TNullEmptyTraits<HWND> {
    static void Close(HWND window) { DestroyWindow(window); }
};
template <class T> struct TGdiObjectTraits : TNullEmptyTraits<T> {
    static void Close(T object) { DeleteObject(object); }
};
struct TMemoryDcTraits : TNullEmptyTraits<HDC> {
    static void Close(HDC dc) { DeleteDC(dc); }
};

using TWindowHandle = TOwnedHandle<TWindowTraits>;
using TBitmapHandle = TOwnedHandle<TGdiObjectTraits<HBITMAP>>;
using TBrushHandle = TOwnedHandle<TGdiObjectTraits<HBRUSH>>;
using TFontHandle = TOwnedHandle<TGdiObjectTraits<HFONT>>;
using TMemoryDc = TOwnedHandle<TMemoryDcTraits>;

// The screen's device context for the lifetime of the object.
class TScreenDc {
public:
    TScreenDc() : Dc_(GetDC(nullptr)) {}
    TScreenDc(const TScreenDc&) = delete;
    TScreenDc& operator=(const TScreenDc&) = delete;
    ~TScreenDc() {
        if (Dc_) ReleaseDC(nullptr, Dc_);
    }
    HDC Get() const { return Dc_; }

private:
    HDC Dc_;
};

// Keeps the object a DC held before the first Select, and puts it back on
// destruction, so a DC is never deleted, nor one of our objects, while one of
// ours is still selected. Declare it after the objects it selects and after
// the DC, so it is destroyed first.
class TGdiSelection {
public:
    TGdiSelection() = default;
    TGdiSelection(const TGdiSelection&) = delete;
    TGdiSelection& operator=(const TGdiSelection&) = delete;
    ~TGdiSelection() {
        if (Original_) SelectObject(Dc_, Original_);
    }

    // Selects `object` into `dc`, which must be the same DC on every call.
    void Select(HDC dc, HGDIOBJ object) {
        const HGDIOBJ previous = SelectObject(dc, object);
        if (!Original_) {
            Dc_ = dc;
            Original_ = previous;
        }
    }

private:
    HDC Dc_ = nullptr;
    HGDIOBJ Original_ = nullptr;
};

// BeginPaint/EndPaint as a scope.
class TPaintScope {
public:
    explicit TPaintScope(HWND window) : Window_(window) { Dc_ = BeginPaint(window, &Paint_); }
    TPaintScope(const TPaintScope&) = delete;
    TPaintScope& operator=(const TPaintScope&) = delete;
    ~TPaintScope() { EndPaint(Window_, &Paint_); }
    HDC Dc() const { return Dc_; }
    const RECT& Area() const { return Paint_.rcPaint; }

private:
    HWND Window_;
    PAINTSTRUCT Paint_{};
    HDC Dc_;
};
