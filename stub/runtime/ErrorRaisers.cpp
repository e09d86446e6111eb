// What a failure inside the C++ runtime becomes in the program.
//
// - The default terminate handler writes the demangled type of the escaping
//   exception to the standard error stream, which a GUI program does not
//   have; it links the whole demangler and the runtime's printf. Ours ends
//   the program.
// - The helpers the standard containers call to raise length and range
//   errors build std::logic_error objects, whose copy-on-write strings pull
//   in both of the runtime's complete string instantiations. Ours: running
//   out of room is the class library's EOutOfMemory, which the error box
//   reports like any other failure; a range or logic error is a fault in
//   the program and ends it, as the terminate handler does.
//
// Together they keep about 130 KB out of the executable, most of its size
// without the payload.
// replaces: libstdc++.a:vterminate.o libstdc++.a:functexcept.o
#include "stub/runtime/Toolchain.h"

#include "classlib/Exceptions.h"

#include <cstdlib>
#include <new>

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
