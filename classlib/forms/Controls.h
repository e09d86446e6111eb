// Controls and windowed controls.
//
// A control's parent is the window it is placed on; that relation is
// separate from ownership (Classes.h), as a form owns and parents its
// controls.
//
// Messages: each control is reached from its window through GWLP_USERDATA.
// Windows of our own classes are created with the control as creation
// parameter and routed to its virtual WndProc from WM_NCCREATE on; a
// standard control (BUTTON) keeps the system's procedure and hears about
// its notifications through Command, reflected from the parent. Every call
// into a control from a window procedure is guarded: what it raises goes to
// the installed exception handler, never through the system's frames.
//
// Nothing here knows forms or the application: the keyboard focus moves
// through the parent window, errors go through the handler the application
// installs (Classes.h), and a form description finds the classes of its
// controls in the table of control classes.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/Exceptions.h"
#include "classlib/forms/Classes.h"
#include "classlib/forms/GdiHandles.h"

#include <functional>
#include <vector>

class TWinControl;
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

    // Keeps the bounds as they are now as the ones the form description
    // gave, in its DPI's pixels; a scaled form lays the control out from
    // them at every DPI, so no rounding adds up from one change to the next.
    void KeepDesignBounds();
    // Sets the bounds to the kept ones, scaled from `designPpi` to `ppi`.
    void ScaleDesignBounds(int ppi, int designPpi);

protected:
    int Left_ = 0;
    int Top_ = 0;
    int Width_ = 0;
    int Height_ = 0;

private:
    TWinControl* Parent_ = nullptr;
    int DesignLeft_ = 0;
    int DesignTop_ = 0;
    int DesignWidth_ = 0;
    int DesignHeight_ = 0;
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
    // Moves the focus from `from`, one of this window's controls, to the next
    // (or previous) one in the tab order that is enabled and a tab stop,
    // wrapping round; `from` itself is the last candidate.
    void SelectNext(TWinControl* from, bool forward);
    // `control`, on this window or deeper, has got the focus. The default
    // tells the parent; a top-level window may keep it.
    virtual void ActiveControlChanged(TWinControl* control);

    bool ReadProperty(const TFormProperty& property, const TPublished& published) override;

    // A key pressed while this window has the focus, before the window sees
    // it; true when consumed. The default has the parent move the focus on
    // Tab (Shift+Tab backwards).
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
    // The windowed controls on this window that are tab stops, in tab order
    // (equal TabOrder: in the order they were placed).
    std::vector<TWinControl*> TabList() const;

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

// The classes a form description can name, by class name. Each unit of
// concrete controls has a function that registers its classes, and the
// application object calls them all in its Initialize: an explicit call, as a
// static initialiser in an archive member that nothing else references would
// be dropped by the linker.
using TControlFactory = TControl* (*)(TComponent* owner);
template <class T> TControl* MakeControl(TComponent* owner) {
    return new T(owner);
}
// One entry of the table, kept by the registering unit (a static object):
// the table links its entries and allocates nothing.
struct TControlClass {
    const char* Name;
    TControlFactory Factory;
    TControlClass* Next = nullptr; // the table's link
};
// The entry registered last is found first, so a later registration of a
// name replaces an earlier one; registering an entry again makes it the
// latest.
void RegisterControlClass(TControlClass& controlClass);
// Null when no class of that name is registered.
TControlFactory FindControlClass(const AnsiString& className);
