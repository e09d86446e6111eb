#include "app/Unit1.h"

#include "app/UpdaterLogic.h"
#include "app/ExtractPayload.h"
#include "banner/BannerLayout.h"
#include "codec/ResourceNames.h"
#include "identity/ProgramIdentity.h"
#include "app/ReadGameDir.h"
#include "classlib/win32/WideText.h"

TForm1* Form1 = nullptr;
bool UpdateStarted = false;
bool UpdateCompleted = false;

namespace {

// Set once the not-installed box is about to be shown. The window is shown
// after that box, and a key queued for the start button before the quit
// request is still dispatched to it.
bool NotInstalledShown = false;

const AnsiString& Text(IdentityField field) {
    return ProgramIdentity[field];
}

// The banner's lines as a screen reader gets them, the banner's window text:
// in the order shown, one to a line; a line left empty shows nothing.
AnsiString BannerReading() {
    AnsiString reading;
    for (const BannerLine& line : BannerLines) {
        if (Text(line.Field).empty()) continue;
        if (!reading.empty()) reading += "\r\n";
        reading += Text(line.Field);
    }
    return reading;
}

// The decode runs on the window's thread; at each piece it writes, the window
// is painted and answers what is sent to it, and takes no input.
class TDecodePump final : public payload::FlushObserver {
public:
    void Flushed() override { Application->ProcessPaintAndSentMessages(); }
};

} // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner, "TForm1") {}

void TForm1::Publish(TPublished& published) {
    published.Field("Image1", Image1);
    published.Field("Button1", Button1);
    published.Field("Button3", Button3);
    published.Method("FormCreate", this, &TForm1::FormCreate);
    published.Method("FormShow", this, &TForm1::FormShow);
    published.Method("FormAfterMonitorDpiChanged", this, &TForm1::FormAfterMonitorDpiChanged);
    published.Method("Button1Click", this, &TForm1::Button1Click);
    published.Method("Button3Click", this, &TForm1::Button3Click);
}

void TForm1::FormCreate(TObject*) {
    // Before the lookup, which may raise: the window is shown all the same.
    SetCaption(Text(IdentityField::Caption));
    Button1->SetCaption(Text(IdentityField::StartButton));
    Button3->SetCaption(Text(IdentityField::ExitButton));
    Image1->SetCaption(BannerReading());
    SetLeft(CentredOrigin(Screen->Width(), Width()));
    SetTop(CentredOrigin(Screen->Height(), Height()));
    ReadGameDir();
}

void TForm1::FormShow(TObject*) {
    PaintBanner();
    if (GameDir.empty()) {
        NotInstalledShown = true;
        Application->MessageBox(Text(IdentityField::NotInstalledMessage),
                                Text(IdentityField::NotInstalledCaption), MB_OK);
        Close();
    }
}

void TForm1::FormAfterMonitorDpiChanged(TObject*) {
    PaintBanner();
}

// The gradient runs over the banner's height as laid out, the text's place
// and size are the banner table's scaled like the form.
void TForm1::PaintBanner() {
    TCanvas* canvas = Image1->Canvas();
    const int height = Image1->Height();
    const int width = Image1->Width();
    for (int row = 0; row < height; ++row) {
        canvas->Brush.Color = BannerRowColor(row, height);
        canvas->FillRect(Rect(0, row, width, row + 1));
    }
    canvas->Brush.Style = bsClear;
    canvas->Font.Height = ScaleValue(BannerFontHeight);
    canvas->Font.Color = clWhite;
    // Line 1 holds the product title already (IdentityRecord.h).
    for (const BannerLine& line : BannerLines)
        canvas->TextOut(ScaleValue(BannerTextLeft), ScaleValue(line.Top), Text(line.Field));
}

void TForm1::Button1Click(TObject*) {
    // Once per run, whatever the buttons' state: the decode and the
    // completion box dispatch what is sent and posted to the window, and a
    // click another program sends to a button it has enabled again must not
    // start a second update inside the first or after it.
    static bool startTaken = false;
    // An empty GameDir would make the target a bare file name, written into
    // whatever directory the program was started from.
    if (startTaken || NotInstalledShown || GameDir.empty()) return;
    startTaken = true;
    Button1->SetEnabled(false);
    Button3->SetEnabled(false);
    Application->ProcessMessages();
    UpdateStarted = true;
    TDecodePump pump;
    // The file's name is the record's code page text; the directory the
    // player's own, exactly as it was recorded.
    ExtractPayload(PayloadResourceName,
                   TargetPath(GameDir, Widen(Text(IdentityField::PayloadFileName))), &pump);
    // What was typed or clicked after the last piece goes too, before the
    // completion box could take it.
    Application->ProcessPaintAndSentMessages();
    UpdateCompleted = true;
    MessageDlg(Text(IdentityField::CompletionMessage), mtInformation, {mbOK}, 0);
    Close();
}

void TForm1::Button3Click(TObject*) {
    Close();
}
