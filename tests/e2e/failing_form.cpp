// A program whose one form cannot be made: its construction fails the way
// its command line names, so the failure escapes CreateForm and reaches the
// entry's error boundary, update.exe's own (app/EntryBoundary.h).
//   failing_form no-memory-for-form | failed-new | bad-alloc | exception | foreign
#include "app/EntryBoundary.h"
#include "app/UpdaterLogic.h"
#include "classlib/forms/Application.h"

#include <windows.h>

#include <cstring>
#include <new>

namespace {

const char* Failure = "";

// More than a 32-bit process can ever be given; read at run time, so the
// compiler neither refuses the allocation nor leaves it out.
volatile std::size_t Huge = std::size_t(-1) / 4 * 3;

class TFailingForm : public TForm {
public:
    explicit TFailingForm(TComponent* owner) : TForm(owner, "TFailingForm") {
        if (std::strcmp(Failure, "failed-new") == 0) {
            char* volatile block = new char[Huge];
            delete[] block;
        } else if (std::strcmp(Failure, "bad-alloc") == 0) {
            throw std::bad_alloc();
        } else if (std::strcmp(Failure, "exception") == 0) {
            throw Exception("no form today");
        } else if (std::strcmp(Failure, "foreign") == 0) {
            throw 42;
        }
    }

    // The allocation of the form itself, in CreateForm's `new`.
    static void* operator new(std::size_t size) {
        if (std::strcmp(Failure, "no-memory-for-form") == 0) throw std::bad_alloc();
        return ::operator new(size);
    }
    static void operator delete(void* block) { ::operator delete(block); }
};

TFailingForm* FailingForm = nullptr;

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    Failure = commandLine;
    const bool ran = RunReportingErrors([] {
        Application->Initialize();
        Application->CreateForm(FailingForm);
        Application->Run();
    });
    return RunExitCode(false, false, !ran);
}
