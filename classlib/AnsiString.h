// The byte string of our class library: 8-bit text in the program's code
// page (932 on the Windows build), handed unchanged to the ANSI interfaces.
#pragma once

#include <string>

using AnsiString = std::string;

// Replaces the first "%s" of `format` with `arg`. The library's texts carry
// at most one placeholder, and the argument is data (a path, a registry
// name), so it is never itself read as a format.
AnsiString Format(const AnsiString& format, const AnsiString& arg);

// The decimal digits of `value`, after a minus sign when it is negative: the
// text of std::to_string, without the runtime's conversion tables.
AnsiString IntToStr(int value);
