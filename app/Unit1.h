// The updater window: a banner, the start command and the exit command.
#pragma once

#include "Application.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Screen.h"
#include "StdCtrls.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* Owner);

    // Published: bound by name from the form description.
    TImage* Image1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button3 = nullptr;
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button3Click(TObject* Sender);

protected:
    void Publish(TPublished& published) override;

private:
    void PaintBanner();
};

extern TForm1* Form1;
