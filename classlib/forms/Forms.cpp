#include "Forms.h"

#include "ApplicationText.h"
#include "ExtCtrls.h"
#include "StdCtrls.h"
#include "Texts.h"

#include <commctrl.h>

#include <algorithm>
#include <new>
#include <string_view>

namespace {

TApplication TheApplication;
TScreen TheScreen;

std::string_view LoadDescription(const AnsiString& name) {
    const HMODULE module = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(module, name.c_str(), reinterpret_cast<LPCSTR>(RT_RCDATA));
    HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) throw EResNotFound(name);
    return {static_cast<const char*>(data), SizeofResource(module, info)};
}

TControl* CreateControl(const TFormObject& object, TComponent* owner) {
    if (object.ClassName == "TButton") return new TButton(owner);
    if (object.ClassName == "TImage") return new TImage(owner);
    throw EFormError(Format(Texts::FormUnknownName, object.ClassName));
}

} // namespace

TApplication* Application = &TheApplication;
TScreen* Screen = &TheScreen;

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
        Application->HandleException(this);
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
        TControl* control = CreateControl(object, this);
        control->Name = object.Name;
        control->SetParent(this);
        for (const TFormProperty& property : object.Properties)
            if (!control->ReadProperty(property, published)) RaiseUnknownProperty(object, property);
        published.BindField(object.Name, control);
    }
    published.CheckAllBound();
}

bool TForm::ReadProperty(const TFormProperty& property, const TPublished& published) {
    const AnsiString& name = property.Name;
    if (name == "Color")
        Color = AsColor(property);
    else if (name == "Font.Name")
        Font.Name = AsString(property);
    else if (name == "Font.Height")
        Font.Height = AsInteger(property);
    else if (name == "Font.Color")
        Font.Color = AsColor(property);
    else if (name == "Font.Charset")
        Font.Charset = AsCharset(property);
    else if (name == "Font.Style")
        Font.Style = AsFontStyles(property);
    else if (name == "OldCreateOrder")
        OldCreateOrder = AsBoolean(property);
    else if (name == "Scaled")
        Scaled = AsBoolean(property);
    else if (name == "PixelsPerInch")
        PixelsPerInch = AsInteger(property);
    else if (name == "TextHeight")
        TextHeight = AsInteger(property);
    else if (name == "OnCreate")
        OnCreate = AsEvent(property, published);
    else if (name == "OnShow")
        OnShow = AsEvent(property, published);
    else
        return TWinControl::ReadProperty(property, published);
    return true;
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
        Application->HandleException(this);
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    RestoreFocus();
}

void TForm::Close() {
    if (Application->MainForm() == this) {
        Application->Terminate();
    } else if (HandleAllocated()) {
        ShowWindow(Handle(), SW_HIDE);
    }
}

std::vector<TWinControl*> TForm::TabList() const {
    std::vector<TWinControl*> list;
    for (TControl* child : Controls())
        if (auto* windowed = dynamic_cast<TWinControl*>(child); windowed && windowed->TabStop())
            list.push_back(windowed);
    std::stable_sort(list.begin(), list.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder < b->TabOrder; });
    return list;
}

void TForm::SelectNext(TWinControl* from, bool forward) {
    std::vector<TWinControl*> list = TabList();
    if (!forward) std::reverse(list.begin(), list.end());
    const auto at = std::find(list.begin(), list.end(), from);
    // Start after `from`, wrapping round; `from` itself comes last.
    std::rotate(list.begin(), at == list.end() ? list.begin() : at + 1, list.end());
    for (TWinControl* control : list)
        if (control->Enabled()) {
            control->SetFocus();
            return;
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

TApplication::TApplication() : TComponent(nullptr) {}

void TApplication::Initialize() {
    // Loads the common controls the manifest asks for, so the buttons are
    // drawn in the system's current style.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
}

void TApplication::Run() {
    if (MainForm_) MainForm_->Show();
    while (!Terminated_)
        if (!ProcessMessage()) WaitMessage();
}

void TApplication::ProcessMessages() {
    while (ProcessMessage()) {
    }
}

void TApplication::Terminate() {
    PostQuitMessage(0);
}

bool TApplication::ProcessMessage() {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    if (message.message == WM_QUIT) {
        Terminated_ = true;
    } else if (!IsKeyMessage(message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

bool TApplication::IsKeyMessage(const MSG& message) {
    if (message.message != WM_KEYDOWN) return false;
    TWinControl* control = TWinControl::FromHandle(message.hwnd);
    if (!control) return false;
    // A key can run a handler (Enter on a button); it is guarded like every
    // message a window procedure handles.
    try {
        return control->DialogKey(message.wParam);
    } catch (...) {
        HandleException(control);
        return true;
    }
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
    // No owner and task-modal: the box disables every window of the
    // application until it is closed, including a form not yet visible.
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags | MB_TASKMODAL);
}

void TApplication::ShowException(const Exception& error) {
    MessageBox(ErrorBoxText(error.Message), Title(), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(TObject*) {
    try {
        throw;
    } catch (const EAbort&) {
    } catch (const Exception& error) {
        ShowException(error);
    } catch (const std::bad_alloc&) {
        ShowException(EOutOfMemory());
    } catch (const std::exception& error) {
        ShowException(Exception(error.what()));
    }
}

AnsiString TApplication::Title() const {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return ApplicationTitle(AnsiString(path, length));
}

int TScreen::Width() const {
    return GetSystemMetrics(SM_CXSCREEN);
}
int TScreen::Height() const {
    return GetSystemMetrics(SM_CYSCREEN);
}
