// The updater's banner read back from the screen: where it is in the window
// and where its lines are drawn (app/BannerLayout.h, the figures the program
// draws with), and the reader that waits until it is painted.
#pragma once

#include "app/BannerLayout.h"
#include "tests/e2e/Driver.h"

namespace e2e {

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

// The line (0 to 4) whose band holds row `y` of the banner; -1 for none.
inline int BannerLineAt(int y) {
    for (int line = 0; line < 5; ++line)
        if (y >= BannerLineTops[line] && y < BannerLineTops[line] + BannerLineBand) return line;
    return -1;
}

} // namespace e2e
