// The byte string of our class library: 8-bit text in the program's code
// page (932 on the Windows build), handed unchanged to the ANSI interfaces.
#pragma once

#include <string>

using AnsiString = std::string;

// Replaces the first "%s" of `format` with `arg`. The library's texts carry
// at most one placeholder, and the argument is data (a path, a registry
// name), so it is never itself read as a format.
AnsiString Format(const AnsiString& format, const AnsiString& arg);
