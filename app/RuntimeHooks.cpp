// Replacements for a few hooks of the C++ runtime and of the mingw-w64
// start-up code, defined here so that the linker takes these and leaves the
// runtime's own copies (and what they drag in) out of update.exe. They stand
// in for internals of the toolchain checked below and in stub/DriverPins.cmake;
// every one holds for any number of threads. The first two keep about 130 KB
// out of the executable, most of its size without the payload:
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
//   --disable-auto-import (stub/CMakeLists.txt), so a reference that would
//   need it fails the link instead.
// - The start-up code's unhandled-exception filter turns a processor
//   exception into a C signal when a handler for that signal is installed,
//   and otherwise passes it on to the filter it replaced. The program
//   installs no signal handler, so ours only passes it on.
// - The C++ runtime keeps the exceptions each thread is handling in a record
//   of its own, which on this target is emulated thread-local storage: a
//   key, a lock and an allocation per thread. Ours is the executable's own
//   thread-local data, which the system loader gives every thread.
// - The unwinder finds the frame description of a code address in the
//   tables that the start-up code registers, which it sorts on first use for
//   a binary search, under a lock. The executable registers one table, once,
//   before its first thread starts, and an exception is rare: ours walks
//   that table from its start.
// - The runtime's locks (its emergency store of exceptions is their one
//   user) are the thread library's, whose object brings its once, key and
//   recursive-lock functions along; ours are the same four functions alone.
// - The start-up code's TLS callback frees the destructors of thread-local
//   keys registered with it, which nothing registers.
// - Functions whose exception tables only run cleanups get the C personality
//   routine from link-time optimisation; ours hands them to the C++ one,
//   already linked, instead of linking the C one's copy of the table reader.
//
// What the first two do instead: running out of room is the class library's
// EOutOfMemory, which the error box reports like any other failure; a range
// or logic error is a fault in the program and ends it, as the terminate
// handler does.
//
// The linker does not always refuse a second definition: under link-time
// optimisation, an archive member linked for another of its functions wins
// over ours without a word. build_audit reads the link map and fails when a
// member that defines one of these functions is linked (tests/build).
#include "classlib/Exceptions.h"

#include <_mingw.h>
#include <bits/gthr.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <float.h>
#include <math.h>
#include <new>
#include <unwind.h>
#include <windows.h>

// The toolchain these replacements were read against (stub/DriverPins.cmake
// pins the full version).
#if __GNUC__ != 12
#error "RuntimeHooks.cpp replaces internals of GCC 12's runtime; read them against this GCC's"
#endif
#if __MINGW64_VERSION_MAJOR != 10
#error                                                                                             \
    "RuntimeHooks.cpp replaces internals of mingw-w64 10's start-up code; read them against this one's"
#endif
// DWARF-2 unwinding, the model whose frame lookup and personality routines
// are replaced here. __GCC_HAVE_DWARF2_CFI_ASM says only that the compiler
// writes CFI directives: -fno-dwarf2-cfi-asm, or no unwind tables, takes it
// away under this very model. The other two models of mingw-w64 announce
// themselves: __SEH__ (x86-64) and __USING_SJLJ_EXCEPTIONS__.
#if !defined(__i386__) || defined(__SEH__) || defined(__USING_SJLJ_EXCEPTIONS__)
#error "RuntimeHooks.cpp replaces the DWARF-2 unwinder's frame lookup of 32-bit x86"
#endif
// The locks below are the win32 thread model's of GCC 12: a counter and a
// semaphore.
#if !defined(__GTHREADS) || defined(_GLIBCXX_HAS_GTHREADS) || !defined(__GTHREAD_MUTEX_INIT_DEFAULT)
#error "RuntimeHooks.cpp replaces the win32 thread model's locks of GCC 12"
#endif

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

int _matherr(struct _exception*) {
    return 0;
}

void _pei386_runtime_relocator() {}

// Set by the start-up code to the filter that ours replaced.
LPTOP_LEVEL_EXCEPTION_FILTER __mingw_oldexcpt_handler = nullptr;

// The start-up code calls its TLS callback when the process starts and when
// a thread or the process ends (never when a thread starts), to set up and
// run the destructors of thread-local keys. A key destructor is registered
// through __mingwthr_key_dtor, whose object defines the callback too: the
// audit of the link map sees it linked.
BOOL __mingw_TLScallback(HANDLE, DWORD, LPVOID) {
    return TRUE;
}

// The win32 thread model's lock: a counter of the threads that hold or want
// it, less one (-1: free), and a semaphore that a thread finding it taken
// waits on; unlocking releases one waiter when the counter says there is one.
void __gthr_win32_mutex_init_function(__gthread_mutex_t* mutex) {
    mutex->counter = -1;
    mutex->sema = CreateSemaphoreW(nullptr, 0, 65535, nullptr);
}
void __gthr_win32_mutex_destroy(__gthread_mutex_t* mutex) {
    CloseHandle(mutex->sema);
}
int __gthr_win32_mutex_lock(__gthread_mutex_t* mutex) {
    if (InterlockedIncrement(&mutex->counter) == 0 ||
        WaitForSingleObject(mutex->sema, INFINITE) == WAIT_OBJECT_0) {
        return 0;
    }
    InterlockedDecrement(&mutex->counter);
    return 1;
}
int __gthr_win32_mutex_unlock(__gthread_mutex_t* mutex) {
    if (InterlockedDecrement(&mutex->counter) >= 0) {
        return ReleaseSemaphore(mutex->sema, 1, nullptr) ? 0 : 1;
    }
    return 0;
}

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

LONG CALLBACK _gnu_exception_handler(EXCEPTION_POINTERS* exception) {
    return __mingw_oldexcpt_handler ? __mingw_oldexcpt_handler(exception)
                                    : EXCEPTION_CONTINUE_SEARCH;
}

} // extern "C"

// The frame descriptions the unwinder reads (.eh_frame), in the layout the
// psABI gives them: a run of entries, each a 32-bit length and a 32-bit
// identifier, ended by a length of zero. An identifier of zero makes the
// entry a common information entry (CIE); any other value is the distance
// back from the identifier's field to the CIE of this frame description
// entry (FDE). An FDE's code range follows its identifier, in the pointer
// encoding that the CIE's augmentation 'R' names.
namespace {

// The table crtbegin.o registers: the executable's .eh_frame from crtbegin.o's
// part to crtend.o's terminator (the start-up object's own entries, linked
// before it, are in no registered table, for libgcc's lookup either).
const unsigned char* FrameTable = nullptr;

enum : unsigned char {
    PointerOmitted = 0xff,
    PointerFormat = 0x0f,
    PointerUleb128 = 0x01,
    PointerData2 = 0x02,
    PointerSleb128 = 0x09,
    PointerSdata2 = 0x0a,
    PointerApplication = 0x70,
    PointerPcRelative = 0x10,
};

uint32_t ReadU32(const unsigned char* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

const unsigned char* SkipLeb128(const unsigned char* p) {
    while (*p++ & 0x80) {
    }
    return p;
}

// Reads a value in one of the encodings the psABI lists; textrel, datarel and
// funcrel do not occur in an executable's table (their bases are zero for
// the unwinder here, which is what they are read with). Returns the first
// byte after the value.
const unsigned char* ReadEncoded(unsigned char encoding, const unsigned char* p, uintptr_t& value) {
    const unsigned char* field = p;
    switch (encoding & PointerFormat) {
    case PointerUleb128:
    case PointerSleb128: {
        // Code addresses of a 32-bit executable: the low 32 bits suffice.
        uint32_t result = 0;
        unsigned shift = 0;
        unsigned char byte;
        do {
            byte = *p++;
            if (shift < 32) {
                result |= uint32_t(byte & 0x7f) << shift;
            }
            shift += 7;
        } while (byte & 0x80);
        if ((encoding & PointerFormat) == PointerSleb128 && shift < 32 && (byte & 0x40)) {
            result |= ~uint32_t(0) << shift;
        }
        value = result;
        break;
    }
    case PointerData2:
    case PointerSdata2: {
        uint16_t half;
        std::memcpy(&half, p, sizeof half);
        value = (encoding & PointerFormat) == PointerSdata2 ? uintptr_t(int16_t(half)) : half;
        p += 2;
        break;
    }
    default: // the 4-byte formats; the 8-byte ones do not occur on this target
        value = ReadU32(p);
        p += 4;
        break;
    }
    if ((encoding & PointerApplication) == PointerPcRelative) {
        value += reinterpret_cast<uintptr_t>(field);
    }
    return p;
}

// The encoding of the code range of the FDEs that share the CIE at CIE.
unsigned char RangeEncoding(const unsigned char* cie) {
    const unsigned char* p = cie + 9; // length, identifier, version
    const char* augmentation = reinterpret_cast<const char*>(p);
    p += std::strlen(augmentation) + 1;
    if (augmentation[0] != 'z') {
        return 0; // absolute pointers
    }
    p = SkipLeb128(SkipLeb128(p));           // code and data alignment factors
    p = cie[8] == 1 ? p + 1 : SkipLeb128(p); // return address register
    p = SkipLeb128(p);                       // augmentation data's length
    for (const char* a = augmentation + 1; *a; ++a) {
        switch (*a) {
        case 'R':
            return *p;
        case 'P': {
            uintptr_t personality;
            p = ReadEncoded(*p, p + 1, personality);
            break;
        }
        case 'L':
            ++p;
            break;
        default: // 'S' and 'B' have no data
            break;
        }
    }
    return 0;
}

} // namespace

extern "C" {

// What the unwinder receives for the frame it steps over. Only code
// addresses are relative to anything here (tbase and dbase stay zero, as the
// runtime's registration leaves them for an executable).
struct dwarf_eh_bases {
    void* tbase;
    void* dbase;
    void* func;
};

void __register_frame_info(const void* table, void*) {
    FrameTable = static_cast<const unsigned char*>(table);
}

void* __deregister_frame_info(const void*) {
    FrameTable = nullptr;
    return nullptr;
}

const void* _Unwind_Find_FDE(void* pc, dwarf_eh_bases* bases) {
    if (!FrameTable) {
        return nullptr;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(pc);
    for (const unsigned char* entry = FrameTable; uint32_t length = ReadU32(entry);
         entry += 4 + length) {
        const uint32_t cieDistance = ReadU32(entry + 4);
        if (cieDistance == 0) {
            continue;
        }
        const unsigned char encoding = RangeEncoding(entry + 4 - cieDistance);
        if (encoding == PointerOmitted) {
            continue;
        }
        uintptr_t begin, range;
        ReadEncoded(encoding & PointerFormat, ReadEncoded(encoding, entry + 8, begin), range);
        // A zero start is a dropped function's, as the runtime's own lookup
        // takes it.
        if (begin != 0 && address - begin < range) {
            *bases = {nullptr, nullptr, reinterpret_cast<void*>(begin)};
            return entry;
        }
    }
    return nullptr;
}

} // extern "C"
