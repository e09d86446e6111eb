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
}

bool TForm::ReadProperty(const TFormProperty& property, const TPublished& published) {
    // For the values this library checks for their kind and drops: it lays
    // out in pixels as given and never rescales a form, so nothing would
    // read them.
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
        {"OldCreateOrder", checkBoolean},
        {"Scaled", checkBoolean},
        {"PixelsPerInch", checkInteger},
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
    FontHandle_.Reset(CreateFontHandle(Font));
    BackgroundBrush_.Reset(CreateSolidBrush(ColorToRGB(Color)));
    if (!BackgroundBrush_) throw EGraphicsError();
}

void TForm::Show() {
    HWND window = Handle();
    // Controls take the form's font, as they have none of their own.
    for (TControl* child : Controls())
        if (auto* windowed = dynamic_cast<TWinControl*>(child))
            SendMessageA(windowed->Handle(), WM_SETFONT,
                         reinterpret_cast<WPARAM>(FontHandle_.Get()), FALSE);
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
    default:
        return TWinControl::WndProc(message, wParam, lParam);
    }
}
