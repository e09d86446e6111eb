// Text between the program's code page (AnsiString, 932 on the players'
// systems) and UTF-16, converted as the system's ANSI interfaces convert it:
// a text that the code page holds reaches a wide interface as the same
// characters it would reach the ANSI one.
#pragma once

#include "classlib/AnsiString.h"

#include <string>

// The system's code pages by number: the program's (the ANSI one, CP_ACP)
// and UTF-8 (CP_UTF8).
constexpr unsigned ProgramCodePage = 0;
constexpr unsigned Utf8CodePage = 65001;

std::wstring Widen(const AnsiString& text, unsigned codePage = ProgramCodePage);

// In the program's code page, what it lacks becomes its default character
// ("?"): for messages only, never for a name the program opens.
AnsiString Narrow(const std::wstring& text, unsigned codePage = ProgramCodePage);

class EFCreateError;

// The create error for a path in UTF-16: its Message names the path as the
// code page holds it, its Utf8Message (what the error box shows) exactly.
EFCreateError CreateError(const std::wstring& path);
