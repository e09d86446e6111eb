// The base of the class library's objects: the component tree, the event
// type, and the exception handler of guarded calls.
//
// Ownership: a component owns the components created with it as owner and
// deletes them, last created first.
#pragma once

#include "classlib/AnsiString.h"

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

// Where a guarded call (the library's call into a handler of the program, from
// a window procedure, the message loop or a form's creation and showing)
// sends what it raised. The handler is called inside the
// catch block, so it can rethrow to see the exception; it must not throw. The
// application object installs its HandleException, the one report of every
// boundary; while none is installed, an exception of a guarded call is
// dropped.
using TExceptionHandler = void (*)(TObject* sender);
void SetExceptionHandler(TExceptionHandler handler);
// For use inside a catch block: hands the exception to the installed handler.
void HandleGuardedException(TObject* sender);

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
