// The updater's window as the tests expect it at 96 DPI: its size and its
// controls' rectangles (as Unit1.form lays them out), where the banner's
// lines are drawn (banner/BannerLayout.h, the table the program draws by),
// and the reader of the banner from the screen.
#pragma once

#include "banner/BannerLayout.h"
#include "tests/e2e/Driver.h"

namespace e2e {

// The form's outer size, and its controls in its client area.
inline constexpr int FormWidth = 618;
inline constexpr int FormHeight = 291;
inline constexpr Rect Image1Rect{BannerImageLeft, BannerImageTop, BannerImageWidth,
                                 BannerImageHeight};
inline constexpr Rect Button1Rect{8, 216, 113, 33};
inline constexpr Rect Button3Rect{496, 216, 83, 33};

// The rows a line's text is drawn in: from its top, the font's height.
inline constexpr int BannerLineBand = BannerFontHeight;

// The banner as painted, once its first and last rows show the gradient;
// empty when it never was.
inline Image ReadBanner(HWND form) {
    Image client;
    const auto fits = [&] {
        return client.width >= BannerImageLeft + BannerImageWidth &&
               client.height >= BannerImageTop + BannerImageHeight;
    };
    WaitUntil([&] {
        client = CaptureClient(form);
        return fits() && client.At(BannerImageLeft, BannerImageTop) == 0x0000FFu &&
               client.At(BannerImageLeft, BannerImageTop + BannerImageHeight - 1) == 0x000001u;
    });
    Image banner;
    if (!fits()) return banner;
    banner.width = BannerImageWidth;
    banner.height = BannerImageHeight;
    for (int y = 0; y < BannerImageHeight; ++y)
        for (int x = 0; x < BannerImageWidth; ++x)
            banner.pixels.push_back(client.At(BannerImageLeft + x, BannerImageTop + y));
    return banner;
}

// The line (an index of BannerLines) whose band holds row `y` of the banner;
// -1 for none.
inline int BannerLineAt(int y) {
    for (int line = 0; line < BannerLineCount; ++line)
        if (y >= BannerLines[line].Top && y < BannerLines[line].Top + BannerLineBand) return line;
    return -1;
}

} // namespace e2e
