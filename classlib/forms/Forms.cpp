#include "classlib/forms/Forms.h"

#include "classlib/Texts.h"
#include "classlib/win32/Resources.h"

#include <string_view>

namespace {

std::string_view LoadDescription(const AnsiString& name) {
    const auto bytes = FindModuleResource(name.c_str(), RT_RCDATA);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

TForm::TForm(TComponent* owner, const char* descriptionName)
    : TWinControl(owner), DescriptionName_(descriptionName) {}

TForm::~TForm() {
    // Controls go before the form's window, which would otherwise take
    // their windows with it while they still hold them.
    DestroyComponents();
}

void TForm::InitializeForm() {
    ReadDescription(LoadDescription(DescriptionName_));
    try {
        if (OnCreate) OnCreate(this);
    } catch (...) {
        HandleGuardedException(this);
    }
}

void TForm::ReadDescription(std::string_view text) {
    const TFormDescription description = ParseFormDescription(text);
    TPublished published;
    Publish(published);

    const TFormObject& self = description.Objects.front();
    Name = self.Name;
    WindowClassName_ = self.ClassName;
    for (const TFormProperty& property : self.Properties)
        if (!ReadProperty(property, published)) RaiseUnknownProperty(self, property);

    for (std::size_t i = 1; i < description.Objects.size(); ++i) {
        const TFormObject& object = description.Objects[i];
        const TControlFactory factory = FindControlClass(object.ClassName);
        if (!factory) throw EFormError(Format(Texts::FormUnknownName, object.ClassName));
        TControl* control = factory(this);
        control->Name = object.Name;
        control->SetParent(this);
        for (const TFormProperty& property : object.Properties)
            if (!control->ReadProperty(property, published)) RaiseUnknownProperty(object, property);
        published.BindField(object.Name, control);
    }
    published.CheckAllBound();

    KeepDesignBounds();
    for (TControl* control : Controls())
        control->KeepDesignBounds();
    CurrentPPI_ = PixelsPerInch_;
    if (Scaled_) ScaleForPPI(SystemPixelsPerInch());
}

void TForm::ScaleForPPI(int ppi, bool keepOwnBounds) {
    if (!Scaled_ || ppi <= 0) return;
    CurrentPPI_ = ppi;
    if (!keepOwnBounds) ScaleDesignBounds(ppi, PixelsPerInch_);
    for (TControl* control : Controls())
        control->ScaleDesignBounds(ppi, PixelsPerInch_);
    if (HandleAllocated()) {
        // The controls are given the new font before the old one goes.
        TFontHandle made(CreateFontHandle(ScaledFont()));
        TFontHandle previous(FontHandle_.Detach());
        FontHandle_.Reset(made.Detach());
        SetControlFonts(true);
    }
}

TFont TForm::ScaledFont() const {
    TFont font = Font;
    font.Height = ScaleValue(Font.Height);
    return font;
}

void TForm::SetControlFonts(bool redraw) {
    for (TControl* child : Controls())
        if (auto* windowed = dynamic_cast<TWinControl*>(child))
            SendMessageA(windowed->Handle(), WM_SETFONT,
                         reinterpret_cast<WPARAM>(FontHandle_.Get()), redraw);
}

void TForm::DpiChanged(int ppi, const RECT& suggested) {
    ScaleForPPI(ppi, true);
    SetBounds(suggested.left, suggested.top, suggested.right - suggested.left,
              suggested.bottom - suggested.top);
    if (Scaled_ && OnAfterMonitorDpiChanged) OnAfterMonitorDpiChanged(this);
}

bool TForm::ReadProperty(const TFormProperty& property, const TPublished& published) {
    // For the values this library checks for their kind and drops: it
    // scales by PixelsPerInch, and the old creation order and the design
    // font's height mean nothing to it.
    constexpr auto checkBoolean = [](TForm&, const TFormProperty& value, const TPublished&) {
        (void)AsBoolean(value);
    };
    constexpr auto checkInteger = [](TForm&, const TFormProperty& value, const TPublished&) {
        (void)AsInteger(value);
    };
    static constexpr TPropertySetter<TForm> setters[] = {
        {"Color", [](auto& form, auto& value, auto&) { form.Color = AsColor(value); }},
        {"Font.Name", [](auto& form, auto& value, auto&) { form.Font.Name = AsString(value); }},
        {"Font.Height",
         [](auto& form, auto& value, auto&) { form.Font.Height = AsInteger(value); }},
        {"Font.Color", [](auto& form, auto& value, auto&) { form.Font.Color = AsColor(value); }},
        {"Font.Charset",
         [](auto& form, auto& value, auto&) { form.Font.Charset = AsCharset(value); }},
        {"Font.Style",
         [](auto& form, auto& value, auto&) { form.Font.Style = AsFontStyles(value); }},
        {"OnCreate",
         [](auto& form, auto& value, auto& methods) { form.OnCreate = AsEvent(value, methods); }},
        {"OnShow",
         [](auto& form, auto& value, auto& methods) { form.OnShow = AsEvent(value, methods); }},
        {"OnAfterMonitorDpiChanged",
         [](auto& form, auto& value, auto& methods) {
             form.OnAfterMonitorDpiChanged = AsEvent(value, methods);
         }},
        {"OldCreateOrder", checkBoolean},
        {"Scaled", [](auto& form, auto& value, auto&) { form.Scaled_ = AsBoolean(value); }},
        {"PixelsPerInch",
         [](auto& form, auto& value, auto&) {
             form.PixelsPerInch_ = AsInteger(value);
             if (form.PixelsPerInch_ <= 0) RaiseBadValue(value);
         }},
        {"TextHeight", checkInteger},
    };
    return SetProperty(*this, setters, property, published) ||
           TWinControl::ReadProperty(property, published);
}

TCreateParams TForm::CreateParams() {
    RegisterRoutedClass(WindowClassName_.c_str(), CS_DBLCLKS, nullptr);
    TCreateParams params;
    params.ClassName = WindowClassName_.c_str();
    params.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    return params;
}

void TForm::HandleCreated() {
    FontHandle_.Reset(CreateFontHandle(ScaledFont()));
    BackgroundBrush_.Reset(CreateSolidBrush(ColorToRGB(Color)));
    if (!BackgroundBrush_) throw EGraphicsError();
}

void TForm::Show() {
    HWND window = Handle();
    SetControlFonts(false);
    try {
        if (OnShow) OnShow(this);
    } catch (...) {
        HandleGuardedException(this);
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    RestoreFocus();
}

void TForm::Close() {
    if (IsMainForm_) {
        // The quit request ends the application's message loop; the form
        // need not know the application to end it.
        PostQuitMessage(0);
    } else if (HandleAllocated()) {
        ShowWindow(Handle(), SW_HIDE);
    }
}

void TForm::ActiveControlChanged(TWinControl* control) {
    ActiveControl_ = control;
}

void TForm::RestoreFocus() {
    if (ActiveControl_ && ActiveControl_->Enabled()) {
        ActiveControl_->SetFocus();
        return;
    }
    for (TWinControl* control : TabList())
        if (control->Enabled()) {
            control->SetFocus();
            return;
        }
    // No control can take it (the buttons after a failed update): the form
    // keeps the focus, so that its keys (Alt+F4) still reach it.
    if (HandleAllocated()) ::SetFocus(Handle());
}

LRESULT TForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        Close();
        return 0;
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(Handle(), &client);
        ::FillRect(reinterpret_cast<HDC>(wParam), &client, BackgroundBrush_.Get());
        return 1;
    }
    case WM_ACTIVATE:
        // The focus goes back to the control that had it, not to the form.
        if (LOWORD(wParam) != WA_INACTIVE) RestoreFocus();
        return 0;
    case WM_SETFOCUS:
        RestoreFocus();
        return 0;
    case WM_DPICHANGED:
        // The new DPI in both words of wParam, the window's rectangle for it
        // at lParam.
        DpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    default:
        return TWinControl::WndProc(message, wParam, lParam);
    }
}
