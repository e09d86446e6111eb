// Forms: top-level windows laid out by a form description.
#pragma once

#include "classlib/Exceptions.h"
#include "classlib/forms/Controls.h"
#include "classlib/forms/FormProperties.h"
#include "classlib/forms/Graphics.h"
#include "classlib/forms/Scaling.h"

#include <string_view>

// A top-level window whose layout comes from a form description: an RCDATA
// resource named after the form's class. The derived class names its
// controls and handlers in Publish; the application's CreateForm reads the
// description and then runs OnCreate.
class TForm : public TWinControl {
public:
    TForm(TComponent* owner, const char* descriptionName);
    ~TForm() override;

    TColor Color = clBtnFace;
    // As the description gives it, in its PixelsPerInch's pixels; the
    // window's font is this one scaled to the window's DPI.
    TFont Font;
    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    // After the form has laid itself out again for a new DPI (the window
    // moved to a display of another DPI): for what the program draws itself.
    TNotifyEvent OnAfterMonitorDpiChanged;

    // The DPI the form is laid out for now: the system's for a form whose
    // description says Scaled, else the description's PixelsPerInch.
    int CurrentPPI() const { return CurrentPPI_; }
    // A length in the description's pixels, in the window's pixels now.
    int ScaleValue(int value) const { return ScaleByPpi(value, CurrentPPI_, PixelsPerInch_); }
    // Lays a scaled form out for `ppi`: every control from its description's
    // bounds, the font; the form's own size too unless `keepOwnBounds` (the
    // system has given the window its new rectangle). Nothing for a form
    // that is not scaled.
    void ScaleForPPI(int ppi, bool keepOwnBounds = false);

    // Runs OnShow (guarded: an error is reported and the window is shown all
    // the same), makes the window visible and gives the focus to the first
    // control in the tab order.
    void Show();
    // For the main form: the application's quit request, which the message
    // loop reaches later. Any other form is hidden.
    void Close();

    // Kept, so the focus goes back to it when the form is activated again.
    void ActiveControlChanged(TWinControl* control) override;

    bool ReadProperty(const TFormProperty& property, const TPublished& published) override;

    // Applies a description (the text of the form's resource): the form's
    // own properties, then one control per further object, made by the class
    // registered under its class name (RegisterControlClass) and bound to the
    // published field of its name. Raises EFormError for anything it does
    // not know, and for a published field left without a control.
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
    // Hands the form's font to the controls, which have none of their own.
    void SetControlFonts(bool redraw);
    TFont ScaledFont() const;
    void DpiChanged(int ppi, const RECT& suggested);

    AnsiString DescriptionName_;
    AnsiString WindowClassName_;
    TFontHandle FontHandle_;
    TBrushHandle BackgroundBrush_;
    TWinControl* ActiveControl_ = nullptr;
    // From the description: whether it is laid out by the window's DPI, and
    // the DPI its pixels are.
    bool Scaled_ = false;
    int PixelsPerInch_ = 96;
    int CurrentPPI_ = 96;
    // Set by the application for its main form.
    bool IsMainForm_ = false;
};
