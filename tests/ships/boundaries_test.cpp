// Every boundary where the class library stops an exception, with every
// kind of error the program can raise: the window procedure (a click), the
// Enter-key path, FormCreate and FormShow must each show the error box with
// the error's text, and go on. Built twice, by the stub build and by the
// win32 preset's (the ordinary runtime), with the same expectations. The
// boxes are recorded rather than shown: the program's import of MessageBoxW
// is pointed at a recorder.
#include "app/ExtractPayload.h"
#include "classlib/Exceptions.h"
#include "classlib/Streams.h"
#include "classlib/Texts.h"
#include "classlib/forms/Application.h"
#include "classlib/forms/Forms.h"
#include "classlib/forms/StdCtrls.h"
#include "classlib/win32/HandleStream.h"
#include "classlib/win32/ResourceStream.h"
#include "classlib/win32/WideText.h"
#include "tests/ships/ShipsTest.h"

#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

// The import address table's slot of MessageBoxW, through which every box of
// the program goes.
extern "C" decltype(&MessageBoxW) ImportedMessageBoxW asm("__imp__MessageBoxW@16");

namespace {

struct Box {
    std::string text;
    std::string caption;
    UINT flags;
};
std::vector<Box> Boxes;

// The texts recorded in the code page: every text here is one it holds.
int WINAPI RecordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT flags) {
    Boxes.push_back({Narrow(text), Narrow(caption), flags});
    return IDOK;
}

void RecordBoxes() {
    DWORD old;
    VirtualProtect(&ImportedMessageBoxW, sizeof ImportedMessageBoxW, PAGE_READWRITE, &old);
    ImportedMessageBoxW = RecordBox;
}

// --- The faults -------------------------------------------------------------

const std::string Root = "C:\\境界 ソ\\";

// More than a 32-bit process can be given; read at run time.
volatile std::size_t Huge = std::size_t(-1) / 4 * 3;

struct Fault {
    const char* name;
    void (*raise)();
    std::string message; // what the error box must say, before its full stop
};

const Fault Faults[] = {
    {"EPayloadError from a damaged payload", [] { ExtractPayload("BROKEN", Widen(Root + "data.bin")); },
     Texts::PayloadDamaged},
    {"EReadError from a view stream",
     [] {
         const char bytes[4] = {};
         TViewStream stream(bytes, sizeof bytes);
         char buffer[8];
         stream.ReadBuffer(buffer, sizeof buffer);
     },
     Texts::ReadError},
    {"EWriteError from a view stream",
     [] {
         const char bytes[4] = {};
         TViewStream stream(bytes, sizeof bytes);
         stream.WriteBuffer(bytes, sizeof bytes);
     },
     Texts::WriteError},
    {"EReadError from a handle stream",
     [] {
         THandleStream stream;
         char buffer[8];
         stream.ReadBuffer(buffer, sizeof buffer);
     },
     Texts::ReadError},
    {"EWriteError from a handle stream",
     [] {
         THandleStream stream;
         stream.WriteBuffer("abcd", 4);
     },
     Texts::WriteError},
    {"EResNotFound from a resource stream", [] { TResourceStream("NO_SUCH", RT_RCDATA); },
     Format(Texts::ResourceNotFound, "NO_SUCH")},
    {"EFCreateError from the extraction",
     [] { ExtractPayload("BROKEN", Widen(Root + "no such folder\\data.bin")); },
     Format(Texts::FileCreateError, Root + "no such folder\\data.bin")},
    // The stub's runtime replacements make a length error EOutOfMemory; the
    // ordinary runtime raises std::length_error, a fault the box calls
    // unexpected.
    {"EOutOfMemory from a container's length check",
     [] {
         std::vector<int> values;
         values.reserve(values.max_size() + std::size_t(Huge != 0));
     },
#ifdef UPDATER_STUB_RUNTIME
     Texts::OutOfMemory},
#else
     Texts::UnexpectedError},
#endif
    {"std::bad_alloc from a failed new",
     [] {
         char* volatile block = new char[Huge];
         delete[] block;
     },
     Texts::OutOfMemory},
    {"a foreign object", [] { throw 42; }, Texts::UnexpectedError},
};

// --- The form -----------------------------------------------------------------

void (*CreateFault)() = nullptr;
void (*ShowFault)() = nullptr;
void (*ClickFault)() = nullptr;

void Raise(void (*fault)()) {
    if (fault) fault();
}

class TBoundaryForm : public TForm {
public:
    explicit TBoundaryForm(TComponent* owner) : TForm(owner, "TBoundaryForm") {}

    TButton* Button1 = nullptr;
    void FormCreate(TObject*) { Raise(CreateFault); }
    void FormShow(TObject*) { Raise(ShowFault); }
    void Button1Click(TObject*) { Raise(ClickFault); }

protected:
    void Publish(TPublished& published) override {
        published.Field("Button1", Button1);
        published.Method("FormCreate", this, &TBoundaryForm::FormCreate);
        published.Method("FormShow", this, &TBoundaryForm::FormShow);
        published.Method("Button1Click", this, &TBoundaryForm::Button1Click);
    }
};

TBoundaryForm* Form = nullptr;

// --- The boundaries -------------------------------------------------------------

void ThroughFormCreate(const Fault& fault) {
    CreateFault = fault.raise;
    TBoundaryForm* created = nullptr;
    Application->CreateForm(created);
    CreateFault = nullptr;
}

void ThroughFormShow(const Fault& fault) {
    ShowFault = fault.raise;
    Form->Show();
    ShowFault = nullptr;
}

void ThroughTheWindowProcedure(const Fault& fault) {
    ClickFault = fault.raise;
    SendMessageA(Form->Button1->Handle(), BM_CLICK, 0, 0);
    ClickFault = nullptr;
}

void ThroughTheEnterKey(const Fault& fault) {
    ClickFault = fault.raise;
    PostMessageA(Form->Button1->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    Application->ProcessMessages();
    ClickFault = nullptr;
}

// Each fault through BOUNDARY: one error box, the error's text with its full
// stop, the program's title, a stop icon, task-modal; and the boundary
// returns.
void EveryFaultThrough(void (*boundary)(const Fault&)) {
    for (const Fault& fault : Faults) {
        Boxes.clear();
        boundary(fault);
        std::string problem;
        if (Boxes.size() != 1) {
            problem = std::to_string(Boxes.size()) + " error boxes";
        } else {
            const Box& box = Boxes.front();
            if (box.text != fault.message + ".") problem = "the box says \"" + box.text + "\"";
            if (box.caption != "boundaries_test") problem += "; its caption is " + box.caption;
            if (box.flags != (MB_OK | MB_ICONSTOP | MB_TASKMODAL)) problem += "; other flags";
        }
        if (!problem.empty()) std::printf("  %s: %s\n", fault.name, problem.c_str());
        ships::Check(problem.empty(), "the error box shows the error");
    }
}

void FormCreateBoundary() {
    EveryFaultThrough(ThroughFormCreate);
}
void FormShowBoundary() {
    EveryFaultThrough(ThroughFormShow);
}
void WindowProcedureBoundary() {
    EveryFaultThrough(ThroughTheWindowProcedure);
}
void EnterKeyBoundary() {
    EveryFaultThrough(ThroughTheEnterKey);
}

} // namespace

int main() {
    RecordBoxes();
    CreateDirectoryA(Root.c_str(), nullptr);
    Application->Initialize();
    Application->CreateForm(Form);
    Form->Show();
    Boxes.clear();
    static const ships::Case cases[] = {
        {"FormCreate", FormCreateBoundary},
        {"FormShow", FormShowBoundary},
        {"the window procedure", WindowProcedureBoundary},
        {"the Enter key", EnterKeyBoundary},
    };
    return ships::RunCases(cases);
}
