// The push button: a standard BUTTON control.
#pragma once

#include "classlib/forms/Controls.h"

// The focused button is drawn as the default one and Enter presses it;
// Space is the control's own. Pressing it runs OnClick.
class TButton : public TWinControl {
public:
    using TWinControl::TWinControl;

    TNotifyEvent OnClick;
    void Click();

    bool TabStop() const override { return true; }
    bool DialogKey(WPARAM key) override;
    void Command(WORD notifyCode) override;
    bool ReadProperty(const TFormProperty& property, const TPublished& published) override;

protected:
    TCreateParams CreateParams() override;
};

// Registers TButton for form descriptions (RegisterControlClass).
void RegisterStdCtrls();
