// The texts the application object derives by rule; pure, so they can be
// tested without a window.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/Exceptions.h"

#include <cstddef>
#include <string>
#include <type_traits>

// The application's title: the file name of `modulePath` without its
// directory, cut at its first ".", with every character after the first in
// lower case ("C:\Tools\UPDATE.EXE" gives "Update"). Only single-byte ASCII
// letters change case; double-byte characters are kept whole, so a trail
// byte that looks like '\' or a letter is neither a separator nor lowered.
AnsiString ApplicationTitle(const AnsiString& modulePath);

// The error box's text for an exception message: the message with "."
// appended when it is not empty and its last character sorts after "."
// (every double-byte character does, so Japanese texts get the "."), in the
// code page or in UTF-16 alike.
template <class Text>
Text ErrorBoxTextOf(const Text& message) {
    using Unit = typename Text::value_type;
    if (!message.empty() && static_cast<std::make_unsigned_t<Unit>>(message.back()) > '.')
        return message + Unit('.');
    return message;
}
inline AnsiString ErrorBoxText(const AnsiString& message) {
    return ErrorBoxTextOf(message);
}
inline std::wstring ErrorBoxText(const std::wstring& message) {
    return ErrorBoxTextOf(message);
}

// The widest run of characters without a space or a line break that the
// error box shows on one line, in half-widths: a double-width character
// (CJK, Hangul, full-width forms, an emoji's pair) counts two, any other
// one. 120 of them, 60 double-width characters, and the box's icon and
// margins fit a 1,024-pixel screen.
constexpr std::size_t BoxLineWidth = 120;

// `text` with every run wider than BoxLineWidth broken into lines no wider:
// after the run's last "\\" or "/" within the line where there is one,
// else before the character that does not fit, never inside a surrogate
// pair. A long path would otherwise make the box wider than the screen,
// its end out of sight.
std::wstring BrokenIntoLines(const std::wstring& text);

// For use inside a catch block only (outside one it ends the process): the
// message the error box shows for the exception being handled. An Exception
// gives its own message, std::bad_alloc the text of EOutOfMemory, anything
// else (another std::exception, or an object of any other type) one generic
// text, so that what reaches the user is always one of our texts.
AnsiString CurrentExceptionMessage();
// The same as an Exception to show, which for an Exception is a copy of it,
// its Utf8Message included.
Exception CurrentException();
