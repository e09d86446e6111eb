// The updater window: a banner, the start command and the exit command.
#pragma once

#include "classlib/forms/Application.h"
#include "classlib/forms/Dialogs.h"
#include "classlib/forms/ExtCtrls.h"
#include "classlib/forms/Forms.h"
#include "classlib/forms/Screen.h"
#include "classlib/forms/StdCtrls.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* Owner);

    // Published: bound by name from the form description.
    TImage* Image1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button3 = nullptr;
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormAfterMonitorDpiChanged(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button3Click(TObject* Sender);

protected:
    void Publish(TPublished& published) override;

private:
    void PaintBanner();
};

extern TForm1* Form1;

// How far the start command got, for the program's exit code: set just
// before the extraction starts and just after it has returned. An update
// that started and never completed failed.
extern bool UpdateStarted;
extern bool UpdateCompleted;
