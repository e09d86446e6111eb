// A form laid out by the window's DPI: the rounding of a scaled length, a
// Scaled description laid out for a DPI from its 96-DPI figures, and a
// window told of a new DPI (WM_DPICHANGED) laid out again, from the
// description's figures each time, its font and banner image made anew.
#include "classlib/forms/Application.h"
#include "classlib/forms/ExtCtrls.h"
#include "classlib/forms/Forms.h"
#include "classlib/forms/Scaling.h"
#include "classlib/forms/StdCtrls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ScaleByPpi, RoundsToTheNearestAHalfAwayFromZero) {
    struct Case {
        // The fields stand in the argument order of ScaleByPpi, the new DPI before the old: {593,
        // 120, 96, 741} is 593 * 120 / 96. Negative values matter because font heights are
        // negative.
        int value, to, from, scaled;
    };
    const Case cases[] = {
        {593, 96, 96, 593},  {593, 120, 96, 741},                      // 741.25
        {193, 144, 96, 290},                                           // 289.5 rounds up
        {-12, 192, 96, -24}, {-1, 144, 96, -2},                        // -1.5 rounds down
        {1, 120, 96, 1},     {0, 192, 96, 0},     {741, 96, 120, 593}, // back: 592.8
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleByPpi(c.value, c.to, c.from), c.scaled)
            << c.value << " from " << c.from << " to " << c.to;
}

// The names given to Publish must match the section names and the handler name in Layout, since
// that text refers to the fields and the method only by name.
class TScaledForm : public TForm {
public:
    explicit TScaledForm(TComponent* owner) : TForm(owner, "TScaledForm") {}

    TImage* Image1 = nullptr;
    TButton* Button1 = nullptr;
    // Counts the handler's calls, so a test can tell a new layout from a message that changed
    // nothing.
    int Relaid = 0;
    void FormAfterMonitorDpiChanged(TObject*) { ++Relaid; }

protected:
    void Publish(TPublished& published) override {
        published.Field("Image1", Image1);
        published.Field("Button1", Button1);
        published.Method("FormAfterMonitorDpiChanged", this,
                         &TScaledForm::FormAfterMonitorDpiChanged);
    }
};

// The figures are for 96 DPI. RefusesADpiOfNone searches this text for "PixelsPerInch = 96", so
// that line must keep its exact spelling.
std::string Layout(bool scaled) {
    return std::string("[Form1 TScaledForm]\n"
                       "Left = 10\nTop = 20\nWidth = 300\nHeight = 200\n"
                       "Font.Height = -12\nPixelsPerInch = 96\nScaled = ") +
           (scaled ? "true" : "false") +
           "\nOnAfterMonitorDpiChanged = FormAfterMonitorDpiChanged\n"
           "[Image1 TImage]\nLeft = 8\nTop = 8\nWidth = 193\nHeight = 93\n"
           "[Button1 TButton]\nLeft = 8\nTop = 116\nWidth = 113\nHeight = 33\n";
}

struct Bounds {
    int left, top, width, height;
    bool operator==(const Bounds&) const = default;
};
// Reads what the control itself reports; OnScreen asks the system where the window really is.
Bounds Of(const TControl& c) {
    return {c.Left(), c.Top(), c.Width(), c.Height()};
}
Bounds OnScreen(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    // A RECT is passed as two points, which turns screen coordinates into the parent's client
    // coordinates, comparable with Left and Top.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}
int FontHeightOf(HWND window) {
    LOGFONTA font{};
    const auto handle = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    // Gives 0 when the window has no font set or it can't be read, which matches none of the
    // expected heights.
    return handle && GetObjectA(handle, sizeof font, &font) ? font.lfHeight : 0;
}

class FormScaling : public testing::Test {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
};

// At the DPI this runs at, the description's figures as they are (96) or
// scaled (another), and a ScaleValue of the same ratio.
TEST_F(FormScaling, LaysAScaledDescriptionOutForTheSystemDpi) {
    const int ppi = SystemPixelsPerInch();
    TScaledForm form(nullptr);
    form.ReadDescription(Layout(true));
    EXPECT_EQ(form.CurrentPPI(), ppi);
    // Expected values follow the DPI of the machine, so the test holds on any; ScaleByPpi is
    // checked against fixed numbers above.
    const auto at = [&](int v) { return ScaleByPpi(v, ppi, 96); };
    EXPECT_EQ(Of(form), (Bounds{at(10), at(20), at(300), at(200)}));
    EXPECT_EQ(Of(*form.Button1), (Bounds{at(8), at(116), at(113), at(33)}));
    EXPECT_EQ(form.ScaleValue(16), at(16));
    EXPECT_EQ(form.Font.Height, -12) << "the description's font is kept as it was given";
}

TEST_F(FormScaling, ReLaysOutFromTheDescriptionAtEachNewDpi) {
    TScaledForm form(nullptr);
    form.ReadDescription(Layout(true));
    // Starts from 96 whatever the system's DPI, so that the fixed numbers below hold.
    form.ScaleForPPI(96);
    HWND window = form.Handle();
    form.Show();
    EXPECT_EQ(FontHeightOf(form.Button1->Handle()), -12);
    TCanvas* before = form.Image1->Canvas();
    EXPECT_EQ(before->Height(), 93);

    // 144, then 120, then back to 96: each layout from the description's
    // figures, none from the one before.
    struct Step {
        int ppi;
        Bounds button, image;
        int fontHeight;
    };
    // At 144 the button's width is 113 * 1.5 = 169.5, so 170. At 120 it is 113 * 1.25 = 141.25, so
    // 141; scaling the 170 instead would give 141.67, so 142. The image's width tells them apart
    // too: 241 from 193, but 242 from 290.
    const Step steps[] = {
        {144, {12, 174, 170, 50}, {12, 12, 290, 140}, -18},
        {120, {10, 145, 141, 41}, {10, 10, 241, 116}, -15},
        {96, {8, 116, 113, 33}, {8, 8, 193, 93}, -12},
    };
    for (const Step& step : steps) {
        // The corner differs from the description's 10, 20, so a window that ignored the
        // suggestion would be noticed.
        RECT suggested{40, 50, 40 + ScaleByPpi(300, step.ppi, 96),
                       50 + ScaleByPpi(200, step.ppi, 96)};
        // SendMessage returns only after the window has handled the message, so the checks can
        // follow at once. Both words of wParam carry the DPI, and lParam points to the rectangle.
        SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(step.ppi, step.ppi),
                     reinterpret_cast<LPARAM>(&suggested));
        EXPECT_EQ(form.CurrentPPI(), step.ppi);
        EXPECT_EQ(OnScreen(form.Button1->Handle()), step.button) << step.ppi;
        EXPECT_EQ(OnScreen(form.Image1->Handle()), step.image) << step.ppi;
        EXPECT_EQ(FontHeightOf(form.Button1->Handle()), step.fontHeight) << step.ppi;
        RECT outer;
        GetWindowRect(window, &outer);
        EXPECT_EQ(outer.left, 40) << "the window takes the rectangle the system suggests";
        EXPECT_EQ(outer.right - outer.left, suggested.right - suggested.left);
        EXPECT_EQ(form.Image1->Canvas()->Height(), step.image.height)
            << "the banner's bitmap is made again at the new size";
    }
    // Once for each message; ScaleForPPI above doesn't count.
    EXPECT_EQ(form.Relaid, 3);
}

// A description that is not Scaled keeps its pixels whatever the DPI.
TEST_F(FormScaling, LeavesADescriptionNotScaledAsItIs) {
    TScaledForm form(nullptr);
    form.ReadDescription(Layout(false));
    EXPECT_EQ(form.CurrentPPI(), 96);
    EXPECT_EQ(Of(*form.Button1), (Bounds{8, 116, 113, 33}));
    HWND window = form.Handle();
    RECT suggested{0, 0, 600, 400};
    // Twice 96, so any scaling would show plainly: the button's left edge would be 16, not 8.
    SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(OnScreen(form.Button1->Handle()), (Bounds{8, 116, 113, 33}));
    EXPECT_EQ(form.ScaleValue(16), 16);
    EXPECT_EQ(form.Relaid, 0);
}

TEST_F(FormScaling, RefusesADpiOfNone) {
    for (const char* ppi : {"0", "-96"}) {
        TScaledForm form(nullptr);
        std::string layout = Layout(true);
        // 18 is the length of "PixelsPerInch = 96"; the line break after it stays.
        layout.replace(layout.find("PixelsPerInch = 96"), 18,
                       std::string("PixelsPerInch = ") + ppi);
        EXPECT_THROW(form.ReadDescription(layout), EFormError) << ppi;
    }
}

} // namespace
