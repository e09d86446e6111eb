// The application object: the program's forms, its message loop, and the one
// function every boundary reports its errors with.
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
    // Shows the main window and handles messages until the quit request
    // (the main form's Close).
    void Run();
    // Handles every message now pending, then returns. A quit request among
    // them ends Run once control is back in its loop.
    void ProcessMessages();
    // For long work on the windows' thread, between its steps: handles the
    // paint requests now pending and the messages other threads and
    // processes send (so the windows are drawn and the program answers), and
    // drops the keys and mouse messages that came meanwhile, which no window
    // was ready for. Everything else posted stays queued, a quit request too.
    void ProcessPaintAndSentMessages();

    // A message box that belongs to the application: it blocks all of the
    // application's windows until it is closed. Returns the button's ID.
    // The texts in the code page reach the box as the ANSI call would give
    // them; in UTF-16 they hold what the code page cannot.
    int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags);
    int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned flags);
    // The error box: the message (its Utf8Message when set) by ErrorBoxText
    // and BrokenIntoLines, the title as caption, a stop icon and one OK
    // button.
    void ShowException(const Exception& error);
    // The one report of an error at a boundary, for use inside a catch
    // block: the window procedure, the key path of the message loop, a
    // form's creation and showing (through the guarded-call handler this
    // object installs) and the program's entry all call it. Shows the
    // exception being handled in the error box with the message
    // CurrentException gives, whatever its type, and returns. Never
    // throws: an error box that cannot be made (no memory left for its
    // texts) is not shown.
    void HandleException(TObject* sender) noexcept;

    // From the executable's file name by ApplicationTitle.
    AnsiString Title() const;

private:
    bool ProcessMessage();
    bool IsKeyMessage(const MSG& message);

    // The first form made; Run shows it, and its Close ends the loop.
    TForm* MainForm_ = nullptr;
    bool QuitReceived_ = false;
};

extern TApplication* Application;
