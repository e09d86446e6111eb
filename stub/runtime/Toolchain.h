// The toolchain the replacements of this directory were read against. Each
// stands in for internals of one GCC's C++ runtime or of one mingw-w64's
// start-up code, which change between versions without notice; the versions
// are pinned in stub/DriverPins.cmake, which hands them to these sources as
// STUB_PINNED_GCC_MAJOR, STUB_PINNED_MINGW_MAJOR and
// STUB_PINNED_EXCEPTIONS_<MODEL>. Every file here includes this one.
#pragma once

#include <_mingw.h>

#if !defined(STUB_PINNED_GCC_MAJOR) || !defined(STUB_PINNED_MINGW_MAJOR)
#error "stub/runtime is compiled by the stub build only, which defines the pinned toolchain"
#endif
#if __GNUC__ != STUB_PINNED_GCC_MAJOR
#error "stub/runtime replaces internals of the GCC major pinned in stub/DriverPins.cmake, not this one's; read them against this GCC's runtime"
#endif
#if __MINGW64_VERSION_MAJOR != STUB_PINNED_MINGW_MAJOR
#error "stub/runtime replaces internals of the mingw-w64 major pinned in stub/DriverPins.cmake, not this one's; read them against this start-up code"
#endif
// DWARF-2 unwinding, whose frame lookup and personality routines are
// replaced here. __GCC_HAVE_DWARF2_CFI_ASM says only that the compiler
// writes CFI directives: -fno-dwarf2-cfi-asm, or no unwind tables, takes it
// away under this very model. The other two models of mingw-w64 announce
// themselves: __SEH__ (x86-64) and __USING_SJLJ_EXCEPTIONS__.
#if !defined(STUB_PINNED_EXCEPTIONS_DWARF2)
#error "stub/runtime replaces the DWARF-2 unwinder's parts; stub/DriverPins.cmake pins another exception model"
#endif
#if !defined(__i386__) || defined(__SEH__) || defined(__USING_SJLJ_EXCEPTIONS__)
#error "stub/runtime replaces the DWARF-2 unwinder's frame lookup of 32-bit x86, the exception model pinned in stub/DriverPins.cmake"
#endif
