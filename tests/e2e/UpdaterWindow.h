// The updater's window as the tests expect it: its size and its controls'
// rectangles at 96 DPI (as Unit1.form lays them out), where the banner's
// lines are drawn (banner/BannerLayout.h, the table the program draws by),
// the same at another DPI (scaled as Windows' MulDiv rounds), and the reader
// of the banner from the screen.
#pragma once

#include "banner/BannerLayout.h"
#include "tests/e2e/Driver.h"

#include <ostream>

namespace e2e {

// Failure messages show rectangles as "(left, top) width x height".
inline void PrintTo(const Rect& r, std::ostream* out) {
    *out << "(" << r.left << ", " << r.top << ") " << r.width << " x " << r.height;
}

// The form's outer size, and its controls in its client area.
inline constexpr int FormWidth = 618;
inline constexpr int FormHeight = 291;
inline constexpr Rect Image1Rect{BannerImageLeft, BannerImageTop, BannerImageWidth,
                                 BannerImageHeight};
inline constexpr Rect Button1Rect{8, 216, 113, 33};
inline constexpr Rect Button3Rect{496, 216, 83, 33};

// The rows a line's text is drawn in: from its top, the font's height.
inline constexpr int BannerLineBand = BannerFontHeight;

// A length of the 96-DPI layout at `ppi`.
inline int AtPpi(int value, int ppi) {
    return MulDiv(value, ppi, 96);
}
inline Rect AtPpi(const Rect& r, int ppi) {
    return {AtPpi(r.left, ppi), AtPpi(r.top, ppi), AtPpi(r.width, ppi), AtPpi(r.height, ppi)};
}

// The gradient's blue in row `row` of a banner `height` rows high.
inline std::uint32_t BannerBlue(int row, int height) {
    return static_cast<std::uint32_t>((height - row) * 255 / height);
}

// The banner as painted at `ppi`, once its first and last rows show the
// gradient; empty when it never was.
inline Image ReadBanner(HWND form, int ppi = 96) {
    const Rect at = AtPpi(Image1Rect, ppi);
    Image client;
    const auto fits = [&] {
        return client.width >= at.left + at.width && client.height >= at.top + at.height;
    };
    WaitUntil([&] {
        client = CaptureClient(form);
        return fits() && client.At(at.left, at.top) == BannerBlue(0, at.height) &&
               client.At(at.left, at.top + at.height - 1) == BannerBlue(at.height - 1, at.height);
    });
    Image banner;
    if (!fits()) return banner;
    banner.width = at.width;
    banner.height = at.height;
    for (int y = 0; y < at.height; ++y)
        for (int x = 0; x < at.width; ++x)
            banner.pixels.push_back(client.At(at.left + x, at.top + y));
    return banner;
}

// The line (an index of BannerLines) whose band holds row `y` of the banner
// at `ppi`; -1 for none.
inline int BannerLineAt(int y, int ppi = 96) {
    for (int line = 0; line < BannerLineCount; ++line) {
        const int top = AtPpi(BannerLines[line].Top, ppi);
        if (y >= top && y < top + AtPpi(BannerLineBand, ppi)) return line;
    }
    return -1;
}

} // namespace e2e
