// The form description: its syntax, and reading it into a form's controls,
// fields and handlers, made from the table of control classes; and the focus
// moving between the controls it made.
#include "classlib/forms/Application.h"
#include "classlib/forms/ExtCtrls.h"
#include "classlib/forms/Forms.h"
#include "classlib/forms/StdCtrls.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseFormDescription, ReadsObjectsPropertiesAndEveryKindOfValue) {
    const TFormDescription d = ParseFormDescription("# comment\n"
                                                    "[Form1 TForm1]\r\n"
                                                    "  Left = -12   # trailing comment\n"
                                                    "Caption = \"アップ = [x] # y\"\n"
                                                    "Font.Style = [fsBold, fsItalic]\n"
                                                    "Font.Name=\"\"\n"
                                                    "\n"
                                                    "[Button1 TButton]\n"
                                                    "OnClick = Button1Click\n"
                                                    "Empty = []");
    ASSERT_EQ(d.Objects.size(), 2u);
    const TFormObject& form = d.Objects[0];
    EXPECT_EQ(form.Name, "Form1");
    EXPECT_EQ(form.ClassName, "TForm1");
    ASSERT_EQ(form.Properties.size(), 4u);
    EXPECT_EQ(form.Properties[0].Name, "Left");
    EXPECT_EQ(form.Properties[0].Value.Kind, TFormValue::TKind::Integer);
    EXPECT_EQ(form.Properties[0].Value.Integer, -12);
    EXPECT_EQ(form.Properties[0].Line, 3);
    EXPECT_EQ(form.Properties[1].Value.Kind, TFormValue::TKind::String);
    EXPECT_EQ(form.Properties[1].Value.Text, "アップ = [x] # y");
    EXPECT_EQ(form.Properties[2].Name, "Font.Style");
    EXPECT_EQ(form.Properties[2].Value.Items, (std::vector<AnsiString>{"fsBold", "fsItalic"}));
    EXPECT_EQ(form.Properties[3].Value.Text, "");

    const TFormObject& button = d.Objects[1];
    ASSERT_EQ(button.Properties.size(), 2u);
    EXPECT_EQ(button.Properties[0].Value.Kind, TFormValue::TKind::Identifier);
    EXPECT_EQ(button.Properties[0].Value.Text, "Button1Click");
    EXPECT_EQ(button.Properties[1].Value.Kind, TFormValue::TKind::Set);
    EXPECT_TRUE(button.Properties[1].Value.Items.empty());
}

TEST(ParseFormDescription, NamesTheLineOfTheFirstFault) {
    struct Case {
        const char* Text;
        const char* Line;
    };
    const Case cases[] = {
        {"", "1"},
        {"# only a comment\n", "2"},
        {"Left = 1\n[F TForm]", "1"},
        {"[F TForm]\nLeft 1", "2"},
        {"[F TForm]\nLeft =", "2"},
        {"[F TForm]\nCaption = \"open", "2"},
        {"[F TForm]\nLeft = 1 2", "2"},
        {"[F TForm]\nLeft = -", "2"},
        {"[F TForm]\nLeft = 2147483648", "2"},
        {"[F TForm]\nStyle = [a,]", "2"},
        {"[F TForm]\nStyle = [a", "2"},
        {"[F]", "1"},
        {"[F TForm] x", "1"},
        {"[F TForm]\nFont. = 1", "2"},
        {"[F TForm]\n\n\n1x = 2", "4"},
    };
    for (const Case& c : cases) {
        try {
            ParseFormDescription(c.Text);
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const EFormError& error) {
            EXPECT_EQ(error.Message, Format("フォーム記述の %s 行目が不正です", c.Line)) << c.Text;
        }
    }
    EXPECT_EQ(ParseFormDescription("[F TForm]\nLeft = -2147483648")
                  .Objects[0]
                  .Properties[0]
                  .Value.Integer,
              INT32_MIN);
}

class TTestForm : public TForm {
public:
    explicit TTestForm(TComponent* owner) : TForm(owner, "TTestForm") {}

    TButton* Button1 = nullptr;
    int Clicks = 0;
    int Shows = 0;
    void Button1Click(TObject*) { ++Clicks; }
    void FormShow(TObject*) { ++Shows; }

protected:
    void Publish(TPublished& published) override {
        published.Field("Button1", Button1);
        published.Method("Button1Click", this, &TTestForm::Button1Click);
        published.Method("FormShow", this, &TTestForm::FormShow);
    }
};

constexpr char TestLayout[] = "[Form1 TTestForm]\n"
                              "Left = 5\nTop = 6\nWidth = 300\nHeight = 200\n"
                              "Caption = \"テスト\"\nColor = clWhite\n"
                              "Font.Name = \"ＭＳ Ｐゴシック\"\nFont.Height = -12\n"
                              "Font.Charset = SHIFTJIS_CHARSET\nFont.Style = [fsBold]\n"
                              "OnShow = FormShow\n"
                              "[Button1 TButton]\n"
                              "Left = 8\nTop = 16\nWidth = 113\nHeight = 33\n"
                              "Caption = \"開始\"\nTabOrder = 0\nEnabled = false\n"
                              "OnClick = Button1Click\n";

// The classes a description may name are the ones the application object
// registers, as in the program.
class ReadDescription : public testing::Test {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
};

TEST_F(ReadDescription, SetsPropertiesBindsFieldsAndHandlers) {
    TTestForm form(nullptr);
    form.ReadDescription(TestLayout);

    EXPECT_EQ(form.Name, "Form1");
    EXPECT_EQ(form.Left(), 5);
    EXPECT_EQ(form.Top(), 6);
    EXPECT_EQ(form.Width(), 300);
    EXPECT_EQ(form.Height(), 200);
    EXPECT_EQ(form.Caption(), "テスト");
    EXPECT_EQ(form.Color, clWhite);
    EXPECT_EQ(form.Font.Name, "ＭＳ Ｐゴシック");
    EXPECT_EQ(form.Font.Height, -12);
    EXPECT_EQ(form.Font.Charset, SHIFTJIS_CHARSET);
    EXPECT_EQ(form.Font.Style, fsBold);

    ASSERT_NE(form.Button1, nullptr);
    EXPECT_EQ(form.Button1->Name, "Button1");
    EXPECT_EQ(form.Button1->Parent(), &form);
    EXPECT_EQ(form.Button1->Owner(), &form);
    EXPECT_EQ(form.Button1->Left(), 8);
    EXPECT_EQ(form.Button1->Width(), 113);
    EXPECT_EQ(form.Button1->Caption(), "開始");
    EXPECT_EQ(form.Button1->TabOrder, 0);
    EXPECT_FALSE(form.Button1->Enabled());

    form.Button1->Click();
    EXPECT_EQ(form.Clicks, 1);
    ASSERT_TRUE(form.OnShow);
    form.OnShow(&form);
    EXPECT_EQ(form.Shows, 1);
    EXPECT_FALSE(form.OnCreate);
}

TEST_F(ReadDescription, RejectsWhatTheFormDoesNotHave) {
    struct Case {
        const char* Text;
        const char* Name; // what the error names
    };
    const Case cases[] = {
        {"[Form1 TTestForm]\n", "Button1"},                   // a field left without its control
        {"[Form1 TTestForm]\nBorder = 1\n", "Form1.Border"},  // no such property
        {"[Form1 TTestForm]\n[Button1 TEdit]\n", "TEdit"},    // no such class
        {"[Form1 TTestForm]\n[Button1 TImage]\n", "Button1"}, // the field is of another class
        {"[Form1 TTestForm]\nOnShow = Missing\n[Button1 TButton]\n", "Missing"},
        {"[Form1 TTestForm]\n[Button1 TButton]\nOnChange = Button1Click\n", "Button1.OnChange"},
    };
    for (const Case& c : cases) {
        TTestForm form(nullptr);
        try {
            form.ReadDescription(c.Text);
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const EFormError& error) {
            EXPECT_EQ(error.Message, Format("フォーム記述の %s が不明です", c.Name)) << c.Text;
        }
    }
    // A value of the wrong kind names its line.
    const Case badValues[] = {
        {"[Form1 TTestForm]\n[Button1 TButton]\nCaption = 5\n", "3"},
        {"[Form1 TTestForm]\nColor = clPurple\n[Button1 TButton]\n", "2"},
        {"[Form1 TTestForm]\n[Button1 TButton]\nEnabled = 1\n", "3"},
        {"[Form1 TTestForm]\n[Button1 TButton]\n\nOnClick = \"Button1Click\"\n", "4"},
        // Values the form drops are still checked for their kind.
        {"[Form1 TTestForm]\nScaled = false\nPixelsPerInch = true\n[Button1 TButton]\n", "3"},
        {"[Form1 TTestForm]\nOldCreateOrder = 1\nTextHeight = 12\n[Button1 TButton]\n", "2"},
    };
    for (const Case& c : badValues) {
        TTestForm form(nullptr);
        try {
            form.ReadDescription(c.Text);
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const EFormError& error) {
            EXPECT_EQ(error.Message, Format("フォーム記述の %s 行目が不正です", c.Name)) << c.Text;
        }
    }
}

// A class of the test's own, unknown to the library until registered.
class TTestControl : public TWinControl {
public:
    static int Made;
    explicit TTestControl(TComponent* owner) : TWinControl(owner) { ++Made; }

protected:
    TCreateParams CreateParams() override { return {}; }
};
int TTestControl::Made = 0;

class TTestImage : public TImage {
public:
    using TImage::TImage;
};

TEST_F(ReadDescription, MakesControlsOfEveryRegisteredClass) {
    constexpr char layout[] = "[Form1 TTestForm]\n"
                              "[Button1 TButton]\n"
                              "[Extra1 TTestControl]\nLeft = 7\n"
                              "[Image1 TImage]\nWidth = 9\n";
    {
        TTestForm form(nullptr);
        try {
            form.ReadDescription(layout);
            ADD_FAILURE() << "a class nobody registered was made";
        } catch (const EFormError& error) {
            EXPECT_EQ(error.Message, "フォーム記述の TTestControl が不明です");
        }
    }

    static TControlClass testControl{"TTestControl", MakeControl<TTestControl>};
    RegisterControlClass(testControl);
    TTestControl::Made = 0;
    TTestForm form(nullptr);
    form.ReadDescription(layout);
    EXPECT_EQ(TTestControl::Made, 1);
    const std::vector<TControl*>& controls = form.Controls();
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_NE(dynamic_cast<TButton*>(controls[0]), nullptr);
    auto* extra = dynamic_cast<TTestControl*>(controls[1]);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->Name, "Extra1");
    EXPECT_EQ(extra->Left(), 7);
    EXPECT_EQ(extra->Owner(), &form);
    EXPECT_NE(dynamic_cast<TImage*>(controls[2]), nullptr);
    EXPECT_EQ(controls[2]->Width(), 9);

    // A later registration of a name replaces the earlier one, and
    // registering an entry again makes it the latest.
    static TControlClass testImage{"TImage", MakeControl<TTestImage>};
    RegisterControlClass(testImage);
    TTestForm replaced(nullptr);
    replaced.ReadDescription(layout);
    EXPECT_NE(dynamic_cast<TTestImage*>(replaced.Controls()[2]), nullptr);
    RegisterExtCtrls();
    TTestForm restored(nullptr);
    restored.ReadDescription(layout);
    EXPECT_EQ(dynamic_cast<TTestImage*>(restored.Controls()[2]), nullptr);
    EXPECT_NE(dynamic_cast<TImage*>(restored.Controls()[2]), nullptr);
    // The table stays a list: every entry is still found after the moves.
    RegisterControlClass(testImage);
    RegisterControlClass(testControl);
    TTestForm again(nullptr);
    again.ReadDescription(layout);
    EXPECT_NE(dynamic_cast<TTestImage*>(again.Controls()[2]), nullptr);
    RegisterExtCtrls();
}

// A form made from a description, shown: its windows exist and take the focus.
class FormFocus : public ReadDescription {};

// Tab goes through the parent window, in tab order, past a disabled control
// and round; Shift+Tab goes back; the form gives the focus back to the
// control that had it last.
TEST_F(FormFocus, TabMovesInTabOrderThroughTheParent) {
    TTestForm form(nullptr);
    form.ReadDescription("[Form1 TTestForm]\n"
                         "[Button1 TButton]\nTabOrder = 1\n"
                         "[First TButton]\nTabOrder = 0\n"
                         "[Off TButton]\nTabOrder = 2\nEnabled = false\n"
                         "[Last TButton]\nTabOrder = 3\n");
    const std::vector<TControl*>& controls = form.Controls();
    ASSERT_EQ(controls.size(), 4u);
    auto* first = dynamic_cast<TButton*>(controls[1]);
    auto* last = dynamic_cast<TButton*>(controls[3]);
    ASSERT_TRUE(first && last);
    form.Show();
    ASSERT_EQ(GetFocus(), first->Handle()) << "the first in tab order starts with the focus";

    const auto press = [](TWinControl* at, bool shift) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        const bool consumed = at->DialogKey(VK_TAB);
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
        return consumed;
    };
    EXPECT_TRUE(press(first, false));
    EXPECT_EQ(GetFocus(), form.Button1->Handle());
    EXPECT_TRUE(press(form.Button1, false));
    EXPECT_EQ(GetFocus(), last->Handle()) << "the disabled control is passed over";
    EXPECT_TRUE(press(last, false));
    EXPECT_EQ(GetFocus(), first->Handle()) << "Tab wraps round";
    EXPECT_TRUE(press(first, true));
    EXPECT_EQ(GetFocus(), last->Handle()) << "Shift+Tab goes back, round";

    // The focus comes back to the last focused control, not the first.
    SetFocus(form.Handle());
    EXPECT_EQ(GetFocus(), last->Handle());
    // The form itself has no parent to move the focus in.
    EXPECT_FALSE(form.DialogKey(VK_TAB));
}

// Enter presses an enabled, visible button, and neither a disabled nor a
// hidden one, though the key is still taken so that nothing else acts on it.
TEST_F(FormFocus, EnterPressesOnlyAnEnabledVisibleButton) {
    TTestForm form(nullptr);
    form.ReadDescription("[Form1 TTestForm]\n[Button1 TButton]\nOnClick = Button1Click\n");
    form.Show();
    TButton* button = form.Button1;
    ASSERT_NE(button, nullptr);
    form.Clicks = 0;
    EXPECT_TRUE(button->DialogKey(VK_RETURN));
    EXPECT_EQ(form.Clicks, 1);
    button->SetEnabled(false);
    EXPECT_TRUE(button->DialogKey(VK_RETURN));
    EXPECT_EQ(form.Clicks, 1) << "a disabled button ran its command";
    button->SetEnabled(true);
    ShowWindow(form.Handle(), SW_HIDE);
    EXPECT_TRUE(button->DialogKey(VK_RETURN));
    EXPECT_EQ(form.Clicks, 1) << "a hidden button ran its command";
}

} // namespace
