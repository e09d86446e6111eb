// Replacements for a few hooks of the C++ runtime and of the mingw-w64
// start-up code, defined here so that the linker takes these and leaves the
// runtime's own copies (and what they drag in) out of update.exe. The first
// two keep about 130 KB out of the executable, most of its size without the
// payload; the others about 6 KB together:
//
// - The default terminate handler writes the demangled type of the escaping
//   exception to the standard error stream, which a GUI program does not
//   have; it links the whole demangler and the runtime's printf.
// - The helpers the standard containers call to raise length and range
//   errors build std::logic_error objects, whose copy-on-write strings pull
//   in both of the runtime's complete string instantiations.
// - The start-up code's math error hook prints the error to the standard
//   error stream and then asks for the default handling; ours only asks.
// - The start-up code's relocator of auto-imported data, with its error
//   reports, has nothing to do: the program is linked with
//   --disable-auto-import (cmake/StubBuild.cmake), so a reference that would
//   need it fails the link instead.
// - The start-up code's unhandled-exception filter turns a processor
//   exception into a C signal when a handler for that signal is installed,
//   and otherwise passes it on to the filter it replaced. The program
//   installs no signal handler, so ours only passes it on.
// - The C++ runtime keeps the exceptions being handled in a record per
//   thread, which on this target is emulated thread-local storage with a
//   lock of its own. The program has one thread: one record serves it.
//
// What the first two do instead: running out of room is the class library's
// EOutOfMemory, which the error box reports like any other failure; a range
// or logic error is a fault in the program and ends it, as the terminate
// handler does.
#include "classlib/Exceptions.h"

#include <cstdlib>
#include <cxxabi.h>
#include <math.h>
#include <new>
#include <windows.h>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    std::abort();
}

} // namespace __gnu_cxx

namespace std {

void __throw_bad_alloc() {
    throw bad_alloc();
}
void __throw_bad_array_new_length() {
    throw bad_array_new_length();
}
void __throw_length_error(const char*) {
    throw EOutOfMemory();
}
void __throw_logic_error(const char*) {
    abort();
}
void __throw_out_of_range(const char*) {
    abort();
}
void __throw_out_of_range_fmt(const char*, ...) {
    abort();
}

} // namespace std

// The record's layout is the one the Itanium C++ ABI gives it.
struct __cxxabiv1::__cxa_eh_globals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
};

namespace {

__cxxabiv1::__cxa_eh_globals ExceptionsInFlight;

} // namespace

__cxxabiv1::__cxa_eh_globals* __cxxabiv1::__cxa_get_globals() noexcept {
    return &ExceptionsInFlight;
}
__cxxabiv1::__cxa_eh_globals* __cxxabiv1::__cxa_get_globals_fast() noexcept {
    return &ExceptionsInFlight;
}

extern "C" {

int _matherr(struct _exception*) {
    return 0;
}

void _pei386_runtime_relocator() {}

// Set by the start-up code to the filter that ours replaced.
LPTOP_LEVEL_EXCEPTION_FILTER __mingw_oldexcpt_handler = nullptr;

LONG CALLBACK _gnu_exception_handler(EXCEPTION_POINTERS* exception) {
    return __mingw_oldexcpt_handler ? __mingw_oldexcpt_handler(exception)
                                    : EXCEPTION_CONTINUE_SEARCH;
}

} // extern "C"
