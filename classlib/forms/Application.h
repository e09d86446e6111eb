// The application object: the program's forms, its message loop, and the
// handler every guarded call of the library reports its errors to.
#pragma once

#include "classlib/Exceptions.h"
#include "classlib/forms/Controls.h"
#include "classlib/forms/Forms.h"

class TApplication : public TComponent {
public:
    // Installs itself as the exception handler of guarded calls.
    TApplication();
    ~TApplication() override;

    // Registers the library's control classes, so that form descriptions can
    // name them, and loads the common controls the manifest asks for. Called
    // before the first CreateForm; a second call changes nothing.
    void Initialize();
    // Makes an instance of T, stores it in `reference` and initialises it from
    // its description; the first form made becomes the main window.
    template <class T> void CreateForm(T*& reference) {
        T* form = new T(this);
        reference = form;
        if (!MainForm_) {
            MainForm_ = form;
            form->IsMainForm_ = true;
        }
        form->InitializeForm();
    }
    // Shows the main window and handles messages until the quit request.
    void Run();
    // Handles every message now pending, then returns.
    void ProcessMessages();
    // Posts the quit request, which ends Run once the loop reaches it.
    void Terminate();
    bool Terminated() const { return Terminated_; }

    // A message box that belongs to the application: it blocks all of the
    // application's windows until it is closed. Returns the button's ID.
    int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags);
    // The error box: the message by ErrorBoxText, the title as caption, a
    // stop icon and one OK button.
    void ShowException(const Exception& error);
    // The default exception handler, for use inside a catch block: ignores
    // EAbort and shows every other error with ShowException.
    void HandleException(TObject* sender);

    TForm* MainForm() const { return MainForm_; }
    // From the executable's file name by ApplicationTitle.
    AnsiString Title() const;

private:
    bool ProcessMessage();
    bool IsKeyMessage(const MSG& message);

    TForm* MainForm_ = nullptr;
    bool Terminated_ = false;
};

extern TApplication* Application;
