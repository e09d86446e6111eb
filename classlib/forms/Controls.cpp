#include "classlib/forms/Controls.h"

#include "classlib/Texts.h"
#include "classlib/forms/FormProperties.h"
#include "classlib/forms/Scaling.h"
#include "classlib/win32/Module.h"

#include <algorithm>

namespace {

TControlClass* ControlClasses = nullptr;

} // namespace

void RegisterControlClass(TControlClass& controlClass) {
    for (TControlClass** link = &ControlClasses; *link; link = &(*link)->Next)
        if (*link == &controlClass) {
            *link = controlClass.Next;
            break;
        }
    controlClass.Next = ControlClasses;
    ControlClasses = &controlClass;
}

TControlFactory FindControlClass(const AnsiString& className) {
    for (const TControlClass* known = ControlClasses; known; known = known->Next)
        if (className == known->Name) return known->Factory;
    return nullptr;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    Left_ = left;
    Top_ = top;
    Width_ = width;
    Height_ = height;
}

void TControl::KeepDesignBounds() {
    DesignLeft_ = Left_;
    DesignTop_ = Top_;
    DesignWidth_ = Width_;
    DesignHeight_ = Height_;
}

void TControl::ScaleDesignBounds(int ppi, int designPpi) {
    SetBounds(ScaleByPpi(DesignLeft_, ppi, designPpi), ScaleByPpi(DesignTop_, ppi, designPpi),
              ScaleByPpi(DesignWidth_, ppi, designPpi), ScaleByPpi(DesignHeight_, ppi, designPpi));
}

void TControl::SetParent(TWinControl* parent) {
    if (Parent_) std::erase(Parent_->Controls_, this);
    Parent_ = parent;
    if (parent) parent->Controls_.push_back(this);
}

bool TControl::ReadProperty(const TFormProperty& property, const TPublished& published) {
    static constexpr TPropertySetter<TControl> setters[] = {
        {"Left", [](auto& control, auto& value, auto&) { control.Left_ = AsInteger(value); }},
        {"Top", [](auto& control, auto& value, auto&) { control.Top_ = AsInteger(value); }},
        {"Width", [](auto& control, auto& value, auto&) { control.Width_ = AsInteger(value); }},
        {"Height", [](auto& control, auto& value, auto&) { control.Height_ = AsInteger(value); }},
    };
    return SetProperty(*this, setters, property, published);
}

EWindowError::EWindowError() : Exception(Texts::WindowCreateError) {}

TWinControl::~TWinControl() {
    DestroyHandle();
    SetParent(nullptr);
}

HWND TWinControl::Handle() {
    if (!Handle_) CreateHandle();
    return Handle_.Get();
}

TWinControl* TWinControl::FromHandle(HWND window) {
    return window ? reinterpret_cast<TWinControl*>(GetWindowLongPtrA(window, GWLP_USERDATA))
                  : nullptr;
}

void TWinControl::RegisterRoutedClass(const char* className, UINT style, HBRUSH background) {
    WNDCLASSEXA known{};
    known.cbSize = sizeof known;
    if (GetClassInfoExA(HInstance, className, &known)) return;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = RoutedProc;
    wc.hInstance = HInstance;
    // The program's own icon (the first icon group, which the shell shows
    // too) in the title bar, the system's where the program has none.
    wc.hIcon = LoadIconA(HInstance, MAKEINTRESOURCEA(1));
    if (!wc.hIcon) wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = background;
    wc.lpszClassName = className;
    if (!RegisterClassExA(&wc)) throw EWindowError();
}

void TWinControl::CreateHandle() {
    const TCreateParams params = CreateParams();
    HWND parent = nullptr;
    DWORD style = params.Style;
    if (Parent()) {
        parent = Parent()->Handle();
        style |= WS_CHILD;
    }
    if (!Enabled_) style |= WS_DISABLED;
    HWND made = CreateWindowExA(params.ExStyle, params.ClassName, Caption_.c_str(), style, Left_,
                                Top_, Width_, Height_, parent, nullptr, HInstance,
                                params.Routed ? this : nullptr);
    if (!made) throw EWindowError();
    if (!params.Routed) {
        Handle_.Reset(made);
        SetWindowLongPtrA(made, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    HandleCreated();
    for (TControl* child : Controls_)
        if (auto* windowed = dynamic_cast<TWinControl*>(child)) windowed->Handle();
}

void TWinControl::DestroyHandle() {
    if (!Handle_) return;
    // From here on the window must not reach this object, which is going.
    SetWindowLongPtrA(Handle_.Get(), GWLP_USERDATA, 0);
    Handle_.Reset();
}

LRESULT CALLBACK TWinControl::RoutedProc(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) noexcept {
    TWinControl* control = FromHandle(window);
    if (message == WM_NCCREATE) {
        control =
            static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        control->Handle_.Reset(window);
    }
    if (!control) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        control->Handle_.Detach();
        return DefWindowProcA(window, message, wParam, lParam);
    }
    try {
        return control->WndProc(message, wParam, lParam);
    } catch (...) {
        HandleGuardedException(control);
        return 0;
    }
}

LRESULT TWinControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && lParam != 0) {
        if (TWinControl* child = FromHandle(reinterpret_cast<HWND>(lParam))) {
            child->Command(HIWORD(wParam));
            return 0;
        }
    }
    return DefaultHandler(message, wParam, lParam);
}

LRESULT TWinControl::DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(Handle_.Get(), message, wParam, lParam);
}

void TWinControl::Command(WORD) {}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    if (Handle_)
        SetWindowPos(Handle_.Get(), nullptr, left, top, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::SetCaption(const AnsiString& caption) {
    Caption_ = caption;
    if (Handle_) SetWindowTextA(Handle_.Get(), caption.c_str());
}

void TWinControl::SetEnabled(bool enabled) {
    Enabled_ = enabled;
    if (Handle_) EnableWindow(Handle_.Get(), enabled);
}

void TWinControl::SetFocus() {
    if (Handle_) ::SetFocus(Handle_.Get());
}

bool TWinControl::ReadProperty(const TFormProperty& property, const TPublished& published) {
    static constexpr TPropertySetter<TWinControl> setters[] = {
        {"Caption", [](auto& control, auto& value, auto&) { control.SetCaption(AsString(value)); }},
        {"Enabled",
         [](auto& control, auto& value, auto&) { control.SetEnabled(AsBoolean(value)); }},
        {"TabOrder",
         [](auto& control, auto& value, auto&) { control.TabOrder = AsInteger(value); }},
    };
    return SetProperty(*this, setters, property, published) ||
           TControl::ReadProperty(property, published);
}

bool TWinControl::DialogKey(WPARAM key) {
    if (key != VK_TAB || !Parent()) return false;
    Parent()->SelectNext(this, (GetKeyState(VK_SHIFT) & 0x8000) == 0);
    return true;
}

std::vector<TWinControl*> TWinControl::TabList() const {
    // Each control goes after those with its TabOrder or a lower one, so equal
    // orders keep the order of creation (a stable sort, without its buffer).
    std::vector<TWinControl*> list;
    for (TControl* child : Controls_)
        if (auto* windowed = dynamic_cast<TWinControl*>(child); windowed && windowed->TabStop())
            list.insert(std::upper_bound(list.begin(), list.end(), windowed,
                                         [](TWinControl* a, TWinControl* b) {
                                             return a->TabOrder < b->TabOrder;
                                         }),
                        windowed);
    return list;
}

void TWinControl::SelectNext(TWinControl* from, bool forward) {
    std::vector<TWinControl*> list = TabList();
    if (!forward) std::reverse(list.begin(), list.end());
    const auto at = std::find(list.begin(), list.end(), from);
    std::rotate(list.begin(), at == list.end() ? list.begin() : at + 1, list.end());
    for (TWinControl* control : list)
        if (control->Enabled()) {
            control->SetFocus();
            return;
        }
}

void TWinControl::ActiveControlChanged(TWinControl* control) {
    if (Parent()) Parent()->ActiveControlChanged(control);
}
