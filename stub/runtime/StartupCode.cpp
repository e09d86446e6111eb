// Hooks of the mingw-w64 start-up code that only report, or only serve what
// the program does not do.
//
// - The math error hook prints the error to the standard error stream and
//   then asks for the default handling; ours only asks.
// - The relocator of auto-imported data, with its error reports, has nothing
//   to do: the program is linked with --disable-auto-import
//   (stub/CMakeLists.txt), so a reference that would need it fails the link
//   instead.
// - The unhandled-exception filter turns a processor exception into a C
//   signal when a handler for that signal is installed, and otherwise passes
//   it on to the filter it replaced. The program installs no signal handler,
//   so ours only passes it on.
// - The TLS callback frees the destructors of thread-local keys registered
//   with it, which nothing registers.
// replaces: libmingw32.a:lib32_libmingw32_a-merr.o libmingw32.a:lib32_libmingw32_a-pseudo-reloc.o
// replaces: libmingw32.a:lib32_libmingw32_a-crt_handler.o libmingw32.a:lib32_libmingw32_a-tlsthrd.o
#include "stub/runtime/Toolchain.h"

#include <math.h>
#include <windows.h>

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

// The start-up code calls its TLS callback when the process starts and when
// a thread or the process ends (never when a thread starts), to set up and
// run the destructors of thread-local keys. A key destructor is registered
// through __mingwthr_key_dtor, whose object defines the callback too: the
// audit of the link map sees it linked.
BOOL __mingw_TLScallback(HANDLE, DWORD, LPVOID) {
    return TRUE;
}

} // extern "C"
