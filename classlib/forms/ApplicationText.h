// The texts the application object derives by rule; pure, so they can be
// tested without a window.
#pragma once

#include "classlib/AnsiString.h"

// The application's title: the file name of `modulePath` without its
// directory, cut at its first ".", with every character after the first in
// lower case ("C:\Tools\UPDATE.EXE" gives "Update"). Only single-byte ASCII
// letters change case; double-byte characters are kept whole, so a trail
// byte that looks like '\' or a letter is neither a separator nor lowered.
AnsiString ApplicationTitle(const AnsiString& modulePath);

// The error box's text for an exception message: the message with "."
// appended when it is not empty and its last character sorts after "."
// (every double-byte character does, so Japanese texts get the ".").
AnsiString ErrorBoxText(const AnsiString& message);

// For use inside a catch block only (outside one it ends the process): the
// message the error box shows for the exception being handled. An Exception
// gives its own message, std::bad_alloc the text of EOutOfMemory, anything
// else (another std::exception, or an object of any other type) one generic
// text, so that what reaches the user is always one of our texts.
AnsiString CurrentExceptionMessage();
