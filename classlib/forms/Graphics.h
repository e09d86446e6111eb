// Colours, fonts, brushes and the drawing surface.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/Exceptions.h"
#include "classlib/forms/GdiHandles.h"

#include <cstdint>
#include <functional>

// 0x00BBGGRR, or a system colour: the high bit set and the COLOR_* index in
// the low byte, resolved when drawn.
using TColor = int32_t;

inline constexpr TColor SystemColorFlag = INT32_MIN;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBtnFace = SystemColorFlag | COLOR_BTNFACE;
inline constexpr TColor clWindowText = SystemColorFlag | COLOR_WINDOWTEXT;

COLORREF ColorToRGB(TColor color);

// Raised where a bitmap, a brush or a font cannot be made, or drawing fails.
class EGraphicsError : public Exception {
public:
    EGraphicsError();
};

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

struct TFont {
    AnsiString Name;
    // As a LOGFONT height: negative for the character height, positive for
    // the cell height, in pixels.
    int Height = -12;
    TColor Color = clWindowText;
    uint8_t Charset = DEFAULT_CHARSET;
    TFontStyles Style = 0;

    bool operator==(const TFont&) const = default;
};

// Raises EGraphicsError when the font cannot be made.
HFONT CreateFontHandle(const TFont& font);

// A drawing surface's own font: on a Japanese system (double-byte support on
// and the system font in the Shift-JIS character set) "ＭＳ Ｐゴシック" in that
// character set, elsewhere "MS Sans Serif" in the default one; regular, no
// style. The pure rule and the one that asks the system.
TFont DefaultCanvasFont(bool dbcsEnabled, uint8_t systemFontCharset);
TFont DefaultCanvasFont();

enum class TBrushStyle : uint8_t { bsSolid, bsClear };
inline constexpr TBrushStyle bsSolid = TBrushStyle::bsSolid;
inline constexpr TBrushStyle bsClear = TBrushStyle::bsClear;

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;

    bool operator==(const TBrush&) const = default;
};

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
inline TRect Rect(int left, int top, int right, int bottom) {
    return {left, top, right, bottom};
}

// A bitmap of a fixed size with a memory DC to draw on. Brush and Font are
// plain values read at each drawing call; the GDI objects behind them are
// made again only when they have changed. Every drawing call that fails
// raises EGraphicsError; OnChange runs after each successful one.
class TCanvas {
public:
    // Raises EGraphicsError when the bitmap cannot be made. It starts white.
    TCanvas(int width, int height);
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TBrush Brush;
    TFont Font;
    std::function<void()> OnChange;

    void FillRect(const TRect& rect);
    void TextOut(int x, int y, const AnsiString& text);

    HDC Handle() const { return Dc_.Get(); }
    int Width() const { return Width_; }
    int Height() const { return Height_; }

private:
    HBRUSH BrushHandle();
    void Changed();

    int Width_;
    int Height_;
    TMemoryDc Dc_;
    TBitmapHandle Bitmap_;
    TBrushHandle BrushHandle_;
    TBrush MadeBrush_;
    TFontHandle FontHandle_;
    TFont MadeFont_;
    // After the DC and the objects they select: destroyed first, they put
    // the DC's own objects back so that ours can be deleted.
    TGdiSelection BitmapSelection_;
    TGdiSelection FontSelection_;
};
