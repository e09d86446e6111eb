// The C++ runtime's own bookkeeping of exceptions in flight.
//
// - The runtime keeps the exceptions each thread is handling in a record of
//   its own, which on this target is emulated thread-local storage: a key, a
//   lock and an allocation per thread. Ours is the executable's own
//   thread-local data, which the system loader gives every thread.
// - Functions whose exception tables only run cleanups get the C
//   personality routine from link-time optimisation; ours hands them to the
//   C++ one, already linked, instead of linking the C one's copy of the
//   table reader.
// replaces: libstdc++.a:eh_globals.o libgcc_eh.a:unwind-c.o
#include "stub/runtime/Toolchain.h"

#include <cstdint>
#include <cxxabi.h>
#include <unwind.h>
#include <windows.h>

// The record's layout is the one the Itanium C++ ABI gives it.
struct __cxxabiv1::__cxa_eh_globals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
};

// The executable's thread-local data, as the PE format has it: the start-up
// code's TLS directory (tlssup) names the template, every .tls section of the
// image between its markers, which the loader copies into a block of each
// thread's own; the thread's block of this image is entry _tls_index of the
// array that the thread environment block points to at offset 0x2C.
extern "C" {
extern const IMAGE_TLS_DIRECTORY _tls_used;
extern ULONG _tls_index;
}

namespace {

[[gnu::section(".tls$"), gnu::used]] __cxxabiv1::__cxa_eh_globals ExceptionsInFlight = {};

__cxxabiv1::__cxa_eh_globals* ThisThreadsExceptions() {
    auto* blocks = reinterpret_cast<char**>(__readfsdword(0x2C));
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(&ExceptionsInFlight) - _tls_used.StartAddressOfRawData;
    return reinterpret_cast<__cxxabiv1::__cxa_eh_globals*>(blocks[_tls_index] + offset);
}

} // namespace

__cxxabiv1::__cxa_eh_globals* __cxxabiv1::__cxa_get_globals() noexcept {
    return ThisThreadsExceptions();
}
__cxxabiv1::__cxa_eh_globals* __cxxabiv1::__cxa_get_globals_fast() noexcept {
    return ThisThreadsExceptions();
}

extern "C" {

_Unwind_Reason_Code __gxx_personality_v0(int, _Unwind_Action, _Unwind_Exception_Class,
                                         _Unwind_Exception*, _Unwind_Context*);

// A function whose exception table only runs cleanups may name any
// personality routine, and link-time optimisation gives those the C one; the
// C++ one reads such a table alike. Those references appear only after the
// link-time compilation, so the definition is kept for them.
[[gnu::used]] _Unwind_Reason_Code __gcc_personality_v0(int version, _Unwind_Action actions,
                                                       _Unwind_Exception_Class exceptionClass,
                                                       _Unwind_Exception* exception,
                                                       _Unwind_Context* context) {
    return __gxx_personality_v0(version, actions, exceptionClass, exception, context);
}

} // extern "C"
