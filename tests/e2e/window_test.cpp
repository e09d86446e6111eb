// The updater's window as players' machines show it, at the DPI of the Wine
// prefix this program runs in (its LogPixels; CTest runs it at 96, 120, 144
// and 192): laid out for that DPI and centred, the banner drawn to its
// scale, and the keyboard alone ending a failed update.
//
//   window_test --exe=update.exe [--screenshot=OUT.bmp] [gtest options]
//
// With --screenshot, the layout case saves a picture of the whole window.
#include "tests/e2e/Driver.h"
#include "tests/e2e/InstallFixtures.h"
#include "tests/e2e/UpdaterTexts.h"
#include "tests/e2e/UpdaterWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace e2e;

std::string ExePath;
std::string ScreenshotPath;
// The DPI this program and the updater run at.
int Ppi = 96;

int Scaled(int value) {
    return AtPpi(value, Ppi);
}

bool Inside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top &&
           inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
}

// The rows (from `top`, `height` of them) of `image` between `left` and
// `right` holding a pixel `matches` takes: the first and one past the last;
// {0, 0} for none.
template <class Match>
std::pair<int, int> RowsHolding(const Image& image, int left, int top, int right, int height,
                                Match matches) {
    int first = -1, last = -1;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < right; ++x)
            if (matches(image.At(x, y))) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return first < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ExePath.empty()) << "no --exe given";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string("C:\\e2e-window\\") + info->name();
        ASSERT_TRUE(RemoveTree(dir_)) << dir_;
        ASSERT_TRUE(MakeDirectories(dir_)) << dir_;
        ASSERT_TRUE(SetGameDir(dir_ + "\\"));
    }

    // Starts the updater and waits for its window with both buttons.
    void StartAndWait() {
        updater_ = Process::Start(ExePath, dir_);
        ASSERT_TRUE(updater_.Started()) << updater_.Error();
        form_ = WaitForWindow(updater_, FormCaption);
        ASSERT_NE(form_, nullptr) << "no window captioned " << FormCaption;
        start_ = FindButton(form_, StartCaption);
        exit_ = FindButton(form_, ExitCaption);
        ASSERT_NE(start_, nullptr);
        ASSERT_NE(exit_, nullptr);
        for (HWND child : Children(form_))
            if (child != start_ && child != exit_) image_ = child;
        ASSERT_NE(image_, nullptr) << "no banner";
    }

    void CloseAndExpect(long exitCode) {
        CloseByFrame(form_);
        EXPECT_EQ(updater_.ExitCode(), exitCode);
    }

    std::string dir_;
    Process updater_;
    HWND form_ = nullptr;
    HWND start_ = nullptr;
    HWND exit_ = nullptr;
    HWND image_ = nullptr;
};

// The form's 96-DPI layout scaled: its outer size, each control's rectangle,
// all of it inside the client area the frame leaves at this DPI; centred by
// the form's rule; the buttons' text in the form's font scaled too.
TEST_F(WindowTest, IsLaidOutForTheDpiAndCentred) {
    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int width = Scaled(FormWidth), height = Scaled(FormHeight);
    EXPECT_EQ(WindowRect(form_),
              (Rect{(screenWidth - width) / 2, (screenHeight - height) / 2, width, height}))
        << "screen " << screenWidth << "x" << screenHeight << " at " << Ppi << " DPI";

    const Rect client = ClientRect(form_);
    const Rect all{0, 0, client.width, client.height};
    EXPECT_EQ(RectInParent(image_), AtPpi(Image1Rect, Ppi));
    EXPECT_EQ(RectInParent(start_), AtPpi(Button1Rect, Ppi));
    EXPECT_EQ(RectInParent(exit_), AtPpi(Button3Rect, Ppi));
    for (HWND child : {image_, start_, exit_})
        EXPECT_TRUE(Inside(RectInParent(child), all))
            << ClassOf(child) << " " << TextOf(child) << " at "
            << testing::PrintToString(RectInParent(child)) << " outside the client area "
            << client.width << "x" << client.height;

    // The exit button's caption (that button has no focus frame): its dark
    // pixels span at least two thirds of the form font's scaled height (12
    // pixels at 96 DPI), so the text grew with the button.
    const Rect button = RectInParent(exit_);
    std::pair<int, int> rows{0, 0};
    WaitUntil([&] {
        const Image shown = CaptureClient(form_);
        if (shown.width < button.left + button.width || shown.height < button.top + button.height)
            return false;
        rows = RowsHolding(shown, button.left + 4, button.top + 4, button.left + button.width - 4,
                           button.height - 8, [](std::uint32_t p) {
                               return Red(p) < 0x60 && Green(p) < 0x60 && Blue(p) < 0x60;
                           });
        return rows.second > rows.first;
    });
    EXPECT_GE(rows.second - rows.first, Scaled(12) * 2 / 3)
        << "the caption's text is " << rows.second - rows.first << " pixels high";

    if (!ScreenshotPath.empty()) {
        // Once the banner's first pixel shows in the picture of the whole
        // window, where the client area starts in it.
        POINT origin{0, 0};
        ClientToScreen(form_, &origin);
        const Rect outer = WindowRect(form_);
        const Rect banner = AtPpi(Image1Rect, Ppi);
        Image picture;
        ASSERT_TRUE(WaitUntil([&] {
            picture = CaptureWindow(form_);
            return picture.width == width && picture.height == height &&
                   picture.At(origin.x - outer.left + banner.left,
                              origin.y - outer.top + banner.top) == BannerBlue(0, banner.height);
        })) << "no picture of the window with its banner";
        EXPECT_TRUE(SaveBmp(picture, ScreenshotPath)) << ScreenshotPath;
    }
    CloseAndExpect(0);
}

// The banner keeps its proportions: the gradient by the same rule over its
// scaled height (full blue in the first row, the middle row half, the last
// nearly black), each line's white text inside the band its scaled top and
// font height give, none outside the bands, none cut by the banner's edges.
TEST_F(WindowTest, BannerIsDrawnToTheDpi) {
    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    const Image banner = ReadBanner(form_, Ppi);
    const Rect at = AtPpi(Image1Rect, Ppi);
    ASSERT_EQ(banner.width, at.width) << "banner not painted at " << Ppi << " DPI";
    ASSERT_EQ(banner.height, at.height);

    for (const int row : {0, at.height / 2, at.height - 1}) {
        const std::uint32_t blue = BannerBlue(row, at.height);
        int text = 0;
        for (int x = 0; x < at.width; ++x) {
            const std::uint32_t pixel = banner.At(x, row);
            if (Red(pixel) != 0 || Green(pixel) != 0) {
                ++text;
                continue;
            }
            ASSERT_EQ(pixel, blue) << "row " << row << ", x " << x;
        }
        if (row != at.height / 2) {
            EXPECT_EQ(text, 0) << "text in row " << row;
        }
    }
    EXPECT_EQ(banner.At(0, 0), 0x0000FFu);
    EXPECT_LE(banner.At(0, at.height - 1), 1u);

    const auto white = [](std::uint32_t p) { return p == 0xFFFFFFu; };
    for (int line = 0; line < BannerLineCount; ++line) {
        const int top = Scaled(BannerLines[line].Top);
        const int band = Scaled(BannerLineBand);
        ASSERT_LE(top + band, at.height) << "line " << line + 1 << " is cut by the banner's foot";
        const auto [first, end] = RowsHolding(banner, 0, top, at.width, band, white);
        EXPECT_GE(end - first, band / 2) << "line " << line + 1 << ": its text is " << end - first
                                         << " rows high in a band of " << band;
        int leftmost = at.width, rightmost = -1;
        for (int y = top; y < top + band; ++y)
            for (int x = 0; x < at.width; ++x)
                if (white(banner.At(x, y))) {
                    leftmost = std::min(leftmost, x);
                    rightmost = std::max(rightmost, x);
                }
        EXPECT_GE(leftmost, Scaled(BannerTextLeft)) << "line " << line + 1;
        EXPECT_LT(leftmost, Scaled(BannerTextLeft) * 2) << "line " << line + 1;
        EXPECT_LT(rightmost, at.width - Scaled(BannerTextLeft))
            << "line " << line + 1 << " reaches the banner's edge";
    }
    for (int y = 0; y < at.height; ++y) {
        if (BannerLineAt(y, Ppi) >= 0) continue;
        for (int x = 0; x < at.width; ++x)
            ASSERT_NE(banner.At(x, y), 0xFFFFFFu) << "text outside the bands, row " << y;
    }
    CloseAndExpect(0);
}

// By keyboard alone: Enter starts an update that fails (its directory is
// missing), Enter closes the error box, and the window is active again, so
// that Alt+F4 closes it with the failed update's exit code 2. Every key
// goes through the system's input queue, as a player's would.
TEST_F(WindowTest, AltF4EndsAFailedUpdateByKeyboardAlone) {
    ASSERT_TRUE(SetGameDir(dir_ + "\\missing\\"));
    ASSERT_NO_FATAL_FAILURE(StartAndWait());
    ASSERT_TRUE(WaitUntil([&] {
        return GetForegroundWindow() == form_ && FocusOf(updater_.ThreadId()) == start_;
    })) << "the window is not active with the focus on its start button";
    ASSERT_TRUE(TypeChord({VK_RETURN}));

    HWND error = WaitForWindow(updater_, ErrorCaption, DialogClass);
    ASSERT_NE(error, nullptr) << "no error box";
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == error; }))
        << "the error box is not the active window";
    ASSERT_TRUE(TypeChord({VK_RETURN}));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(error) || !IsWindowVisible(error); }))
        << "Enter did not close the error box";

    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == form_; }, 5000))
        << "after the box the active window is " << GetForegroundWindow() << " ("
        << TextOf(GetForegroundWindow()) << "), not the updater's";
    ASSERT_TRUE(TypeChord({VK_MENU, VK_F4}));
    DWORD code = 0;
    ASSERT_TRUE(updater_.WaitExit(code, 10000)) << "Alt+F4 did not close the window";
    EXPECT_EQ(code, 2u);
}

} // namespace

int main(int argc, char** argv) {
    // Aware like the updater, this program sees the pixels it lays out in;
    // an unaware one would be shown Wine's 96-DPI mapping of them.
    SetProcessDPIAware();
    {
        HDC screen = GetDC(nullptr);
        Ppi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (!ReadPathArguments(argc, argv, "window_test",
                           {{"exe", &ExePath}, {"screenshot", &ScreenshotPath}}))
        return 2;
    std::printf("window_test: %d DPI, screen %dx%d\n", Ppi, GetSystemMetrics(SM_CXSCREEN),
                GetSystemMetrics(SM_CYSCREEN));
    return RUN_ALL_TESTS();
}
