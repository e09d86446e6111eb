// The component tree and windowed controls.
//
// Ownership: a component owns the components created with it as owner and
// deletes them, last created first. A control's parent is the window it is
// placed on; the two relations are separate, as a form owns and parents
// its controls.
//
// Messages: each control is reached from its window through GWLP_USERDATA.
// Windows of our own classes are created with the control as creation
// parameter and routed to its virtual WndProc from WM_NCCREATE on; a
// standard control (BUTTON) keeps the system's procedure and hears about
// its notifications through Command, reflected from the parent. Every call
// into a control from a window procedure is guarded: what it raises goes to
// the application's exception handler, never through the system's frames.
#pragma once

#include "AnsiString.h"
#include "Exceptions.h"
#include "GdiHandles.h"

#include <functional>
#include <vector>

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
public:
    // `owner` (may be null) takes ownership.
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    TComponent* Owner() const { return Owner_; }
    AnsiString Name;

protected:
    // Deletes the owned components now, last created first.
    void DestroyComponents();

private:
    TComponent* Owner_;
    std::vector<TComponent*> Components_;
};

class TWinControl;
class TForm;
struct TFormProperty;
class TPublished;

class TControl : public TComponent {
public:
    using TComponent::TComponent;

    int Left() const { return Left_; }
    int Top() const { return Top_; }
    int Width() const { return Width_; }
    int Height() const { return Height_; }
    void SetLeft(int left) { SetBounds(left, Top_, Width_, Height_); }
    void SetTop(int top) { SetBounds(Left_, top, Width_, Height_); }
    virtual void SetBounds(int left, int top, int width, int height);

    TWinControl* Parent() const { return Parent_; }
    void SetParent(TWinControl* parent);

    // Applies one property of a form description; false when this class
    // does not take a property of that name. Raises EFormError for a value
    // of the wrong kind.
    virtual bool ReadProperty(const TFormProperty& property, const TPublished& published);

protected:
    int Left_ = 0;
    int Top_ = 0;
    int Width_ = 0;
    int Height_ = 0;

private:
    TWinControl* Parent_ = nullptr;
};

struct TCreateParams {
    const char* ClassName = nullptr;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    // True for a class of our own, routed to WndProc; false for a system
    // class that keeps its own procedure.
    bool Routed = true;
};

// The system refused to create a window.
class EWindowError : public Exception {
public:
    EWindowError();
};

class TWinControl : public TControl {
public:
    using TControl::TControl;
    ~TWinControl() override;

    // The window, created on first use (its parent's first). Raises
    // EWindowError when the system cannot make it.
    HWND Handle();
    bool HandleAllocated() const { return static_cast<bool>(Handle_); }
    static TWinControl* FromHandle(HWND window);

    void SetBounds(int left, int top, int width, int height) override;

    const AnsiString& Caption() const { return Caption_; }
    void SetCaption(const AnsiString& caption);
    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool enabled);
    int TabOrder = -1;
    // Whether Tab and the first focus stop here.
    virtual bool TabStop() const { return false; }

    void SetFocus();
    const std::vector<TControl*>& Controls() const { return Controls_; }

    bool ReadProperty(const TFormProperty& property, const TPublished& published) override;

    // A key pressed while this window has the focus, before the window sees
    // it; true when consumed. The default moves the focus on Tab.
    virtual bool DialogKey(WPARAM key);
    // A WM_COMMAND notification of this control, reflected from its parent.
    virtual void Command(WORD notifyCode);

protected:
    virtual TCreateParams CreateParams() = 0;
    // After the window exists; for setting fonts and initial state.
    virtual void HandleCreated() {}
    // Routed classes only; the default is the system's default handling.
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam);
    // The form this control is on (the control itself for a form).
    TForm* ParentForm();

    // Registers a routed class of ours once per name.
    static void RegisterRoutedClass(const char* className, UINT style, HBRUSH background);

private:
    friend class TControl;
    static LRESULT CALLBACK RoutedProc(HWND window, UINT message, WPARAM wParam,
                                       LPARAM lParam) noexcept;
    void CreateHandle();
    void DestroyHandle();

    TWindowHandle Handle_;
    AnsiString Caption_;
    bool Enabled_ = true;
    std::vector<TControl*> Controls_;
};
