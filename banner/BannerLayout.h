// The banner at the top of the updater's window, in the 96-DPI units of its
// form description: where the form places it, and which text field each of
// its lines shows, at which top. The program draws the lines from this table
// (scaled to the window's DPI), mkupdater warns of a line wider than the
// banner shows, and the tests find each line's band on the screen by it.
// A line added to the banner is one row of BannerLines and the field's row
// in identity/IdentityFields.def.
#pragma once

#include "identity/IdentityRecord.h"

// Image1's rectangle in the form's client area. Unit1.form places the image;
// these repeat its figures for the code that cannot read the form, and the
// end-to-end layout test holds the two equal.
inline constexpr int BannerImageLeft = 8;
inline constexpr int BannerImageTop = 8;
inline constexpr int BannerImageWidth = 593;
inline constexpr int BannerImageHeight = 193;

// The lines' text, in white, in a font 16 pixels high (cell height): each
// starts at x = 10 in the banner, at its own top.
inline constexpr int BannerTextLeft = 10;
inline constexpr int BannerFontHeight = 16;

struct BannerLine {
    IdentityField Field;
    int Top;
};

// In the order shown, top to bottom; a reader of the screen (the banner's
// window text) gets them in this order too.
inline constexpr BannerLine BannerLines[] = {
    {IdentityField::Banner1, 10}, {IdentityField::Banner2, 50},  {IdentityField::Banner3, 70},
    {IdentityField::Banner4, 95}, {IdentityField::Banner5, 130},
};
inline constexpr int BannerLineCount = static_cast<int>(sizeof BannerLines / sizeof BannerLines[0]);
