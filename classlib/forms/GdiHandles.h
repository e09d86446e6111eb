// Owning wrappers for the window and GDI handles the visual classes keep.
// Each closes its handle in the destructor and cannot be copied; a null
// handle is the empty state.
#pragma once

#include <windows.h>

// The library's own members are called TextOut and MessageBox; the ANSI
// functions are always named in full.
#undef TextOut
#undef MessageBox

template <class THandle, class TTraits> class TOwnedHandle {
public:
    TOwnedHandle() = default;
    explicit TOwnedHandle(THandle handle) : Handle_(handle) {}
    TOwnedHandle(const TOwnedHandle&) = delete;
    TOwnedHandle& operator=(const TOwnedHandle&) = delete;
    ~TOwnedHandle() { Reset(); }

    THandle Get() const { return Handle_; }
    explicit operator bool() const { return Handle_ != nullptr; }
    void Reset(THandle handle = nullptr) {
        if (Handle_) TTraits::Close(Handle_);
        Handle_ = handle;
    }
    THandle Detach() {
        THandle handle = Handle_;
        Handle_ = nullptr;
        return handle;
    }

private:
    THandle Handle_ = nullptr;
};

struct TWindowTraits {
    static void Close(HWND h) { DestroyWindow(h); }
};
struct TGdiObjectTraits {
    static void Close(HGDIOBJ h) { DeleteObject(h); }
};
struct TMemoryDcTraits {
    static void Close(HDC h) { DeleteDC(h); }
};

using TWindowHandle = TOwnedHandle<HWND, TWindowTraits>;
using TBitmapHandle = TOwnedHandle<HBITMAP, TGdiObjectTraits>;
using TBrushHandle = TOwnedHandle<HBRUSH, TGdiObjectTraits>;
using TFontHandle = TOwnedHandle<HFONT, TGdiObjectTraits>;
using TMemoryDc = TOwnedHandle<HDC, TMemoryDcTraits>;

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

// Selects an object into a DC and puts the previous one back on destruction,
// so a DC is never deleted with one of our objects still selected.
class TGdiSelection {
public:
    TGdiSelection(HDC dc, HGDIOBJ object) : Dc_(dc), Previous_(SelectObject(dc, object)) {}
    TGdiSelection(const TGdiSelection&) = delete;
    TGdiSelection& operator=(const TGdiSelection&) = delete;
    ~TGdiSelection() {
        if (Previous_) SelectObject(Dc_, Previous_);
    }

private:
    HDC Dc_;
    HGDIOBJ Previous_;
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
