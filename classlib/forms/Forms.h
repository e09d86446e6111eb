// Forms, the application object and the screen metrics.
#pragma once

#include "Controls.h"
#include "Exceptions.h"
#include "FormProperties.h"
#include "Graphics.h"

#include <string_view>

class TApplication;

// A top-level window whose layout comes from a form description: an RCDATA
// resource named after the form's class. The derived class names its
// controls and handlers in Publish; CreateForm reads the description and
// then runs OnCreate.
class TForm : public TWinControl {
public:
    TForm(TComponent* owner, const char* descriptionName);
    ~TForm() override;

    TColor Color = clBtnFace;
    TFont Font;
    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    // Kept as described; this library lays out in pixels as given and never
    // rescales a form.
    bool OldCreateOrder = false;
    bool Scaled = false;
    int PixelsPerInch = 96;
    int TextHeight = 0;

    // Runs OnShow (guarded: an error is reported and the window is shown all
    // the same), makes the window visible and gives the focus to the first
    // control in the tab order.
    void Show();
    // For the main form: asks the application to end (a quit request the
    // message loop reaches later). Any other form is hidden.
    void Close();

    // Moves the focus to the next (or previous) control in the tab order
    // that is enabled and a tab stop.
    void SelectNext(TWinControl* from, bool forward);
    void ActiveControlChanged(TWinControl* control);

    bool ReadProperty(const TFormProperty& property, const TPublished& published) override;

    // Applies a description (the text of the form's resource): the form's
    // own properties, then one control per further object, each bound to
    // the published field of its name. Raises EFormError for anything it
    // does not know, and for a published field left without a control.
    void ReadDescription(std::string_view text);

protected:
    virtual void Publish(TPublished&) {}
    TCreateParams CreateParams() override;
    void HandleCreated() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class TApplication;
    // Reads the description (errors propagate) and runs OnCreate (guarded).
    void InitializeForm();
    void RestoreFocus();
    std::vector<TWinControl*> TabList() const;

    AnsiString DescriptionName_;
    AnsiString WindowClassName_;
    TFontHandle FontHandle_;
    TBrushHandle BackgroundBrush_;
    TWinControl* ActiveControl_ = nullptr;
};

class TApplication : public TComponent {
public:
    TApplication();

    void Initialize();
    // Makes an instance of T, stores it in `reference` and initialises it from
    // its description; the first form made becomes the main window.
    template <class T> void CreateForm(T*& reference) {
        T* form = new T(this);
        reference = form;
        if (!MainForm_) MainForm_ = form;
        form->InitializeForm();
    }
    // Shows the main window and handles messages until the quit request.
    void Run();
    // Handles every message now pending, then returns.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return Terminated_; }

    // A message box that belongs to the application: it blocks all of the
    // application's windows until it is closed. Returns the button's ID.
    int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags);
    // The error box: the message by ErrorBoxText, the title as caption, a
    // stop icon and one OK button.
    void ShowException(const Exception& error);
    // The default exception handler, for use inside a catch block: ignores
    // EAbort and shows every other error with ShowException.
    void HandleException(TObject* sender);

    TForm* MainForm() const { return MainForm_; }
    // From the executable's file name by ApplicationTitle.
    AnsiString Title() const;

private:
    bool ProcessMessage();
    bool IsKeyMessage(const MSG& message);

    TForm* MainForm_ = nullptr;
    bool Terminated_ = false;
};

class TScreen {
public:
    // The primary display, in pixels.
    int Width() const;
    int Height() const;
};

extern TApplication* Application;
extern TScreen* Screen;
