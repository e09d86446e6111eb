#include "classlib/forms/Graphics.h"

#include "classlib/Texts.h"

COLORREF ColorToRGB(TColor color) {
    if (color & SystemColorFlag) return GetSysColor(color & 0xFF);
    return static_cast<COLORREF>(color);
}

EGraphicsError::EGraphicsError() : Exception(Texts::GraphicsError) {}

namespace {

// One throw for every GDI failure here: each throw written out costs the
// code that makes and raises the exception.
[[noreturn]] void RaiseGraphicsError() {
    throw EGraphicsError();
}

} // namespace

HFONT CreateFontHandle(const TFont& font) {
    HFONT handle = CreateFontA(font.Height, 0, 0, 0, (font.Style & fsBold) ? FW_BOLD : FW_NORMAL,
                               (font.Style & fsItalic) != 0, (font.Style & fsUnderline) != 0,
                               (font.Style & fsStrikeOut) != 0, font.Charset, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                               font.Name.c_str());
    if (!handle) RaiseGraphicsError();
    return handle;
}

TFont DefaultCanvasFont(bool dbcsEnabled, uint8_t systemFontCharset) {
    TFont font;
    if (dbcsEnabled && systemFontCharset == SHIFTJIS_CHARSET) {
        font.Name = "ＭＳ Ｐゴシック";
        font.Charset = SHIFTJIS_CHARSET;
    } else {
        font.Name = "MS Sans Serif";
        font.Charset = DEFAULT_CHARSET;
    }
    return font;
}

TFont DefaultCanvasFont() {
    LOGFONTA system{};
    GetObjectA(GetStockObject(SYSTEM_FONT), sizeof system, &system);
    return DefaultCanvasFont(GetSystemMetrics(SM_DBCSENABLED) != 0, system.lfCharSet);
}

TCanvas::TCanvas(int width, int height)
    : Font(DefaultCanvasFont()), Width_(width), Height_(height) {
    {
        TScreenDc screen;
        Dc_.Reset(CreateCompatibleDC(screen.Get()));
        // A zero size would give a 1x1 monochrome bitmap; no size is a fault.
        if (Dc_ && width > 0 && height > 0)
            Bitmap_.Reset(CreateCompatibleBitmap(screen.Get(), width, height));
    }
    if (!Dc_ || !Bitmap_) RaiseGraphicsError();
    BitmapSelection_.Select(Dc_.Get(), Bitmap_.Get());
    RECT all{0, 0, width, height};
    ::FillRect(Dc_.Get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

HBRUSH TCanvas::BrushHandle() {
    if (Brush.Style == bsClear) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    if (!BrushHandle_ || !(MadeBrush_ == Brush)) {
        BrushHandle_.Reset(CreateSolidBrush(ColorToRGB(Brush.Color)));
        if (!BrushHandle_) RaiseGraphicsError();
        MadeBrush_ = Brush;
    }
    return BrushHandle_.Get();
}

void TCanvas::FillRect(const TRect& rect) {
    const RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    if (!::FillRect(Dc_.Get(), &r, BrushHandle())) RaiseGraphicsError();
    Changed();
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
    if (!FontHandle_ || !(MadeFont_ == Font)) {
        TFontHandle made(CreateFontHandle(Font));
        FontSelection_.Select(Dc_.Get(), made.Get());
        FontHandle_.Reset(made.Detach());
        MadeFont_ = Font;
    }
    SetTextColor(Dc_.Get(), ColorToRGB(Font.Color));
    if (Brush.Style == bsClear) {
        SetBkMode(Dc_.Get(), TRANSPARENT);
    } else {
        SetBkMode(Dc_.Get(), OPAQUE);
        SetBkColor(Dc_.Get(), ColorToRGB(Brush.Color));
    }
    if (!TextOutA(Dc_.Get(), x, y, text.data(), static_cast<int>(text.size())))
        RaiseGraphicsError();
    Changed();
}

void TCanvas::Changed() {
    if (OnChange) OnChange();
}
