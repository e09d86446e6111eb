// The banner at the top of the updater's window: where the form places it
// (Image1 in Unit1.form, whose values these repeat for the code that cannot
// read the form) and where the program draws its five lines of text in it.
// The tests read the banner back from the screen with the same figures, and
// mkupdater warns of a line wider than the banner shows.
#pragma once

// Image1's rectangle in the form's client area.
inline constexpr int BannerImageLeft = 8;
inline constexpr int BannerImageTop = 8;
inline constexpr int BannerImageWidth = 593;
inline constexpr int BannerImageHeight = 193;

// The lines' text, in white, in a font 16 pixels high: each starts at x = 10
// in the banner, at its own top.
inline constexpr int BannerTextLeft = 10;
inline constexpr int BannerFontHeight = 16;
inline constexpr int BannerLineTops[5] = {10, 50, 70, 95, 130};
