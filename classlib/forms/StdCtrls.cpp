#include "classlib/forms/StdCtrls.h"

#include "classlib/forms/FormProperties.h"

void RegisterStdCtrls() {
    static TControlClass button{"TButton", MakeControl<TButton>};
    RegisterControlClass(button);
}

void TButton::Click() {
    if (OnClick) OnClick(this);
}

bool TButton::DialogKey(WPARAM key) {
    if (key == VK_RETURN) {
        // A posted key reaches a button whatever its state; a disabled or
        // hidden one must not run its command (after a failed update the
        // start button stays disabled with the focus on it).
        if (IsWindowEnabled(Handle()) && IsWindowVisible(Handle())) Click();
        return true;
    }
    return TWinControl::DialogKey(key);
}

void TButton::Command(WORD notifyCode) {
    switch (notifyCode) {
    case BN_CLICKED:
        // A BM_CLICK posted while the button was disabled (the system's
        // button clicks whatever its state) arrives once the queue is read
        // again; the command is not run for it.
        if (IsWindowEnabled(Handle())) Click();
        break;
    case BN_SETFOCUS:
        SendMessageA(Handle(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        if (Parent()) Parent()->ActiveControlChanged(this);
        break;
    case BN_KILLFOCUS:
        SendMessageA(Handle(), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        break;
    default:
        break;
    }
}

bool TButton::ReadProperty(const TFormProperty& property, const TPublished& published) {
    if (property.Name != "OnClick") return TWinControl::ReadProperty(property, published);
    OnClick = AsEvent(property, published);
    return true;
}

TCreateParams TButton::CreateParams() {
    TCreateParams params;
    params.ClassName = "BUTTON";
    // BS_NOTIFY: the parent hears of focus changes, to move the default look.
    params.Style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY;
    params.Routed = false;
    return params;
}
