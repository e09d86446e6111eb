// The class library's exception hierarchy. Every failure of the library and of
// the program is one of these; the message is the text shown to the user.
#pragma once

#include "classlib/AnsiString.h"

#include <exception>
#include <utility>

class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    AnsiString Message;
    // The message in UTF-8, set where it names what the code page may not
    // hold (a path the program read as Unicode); empty when Message says it
    // all. The error box shows this one when it is set. (UTF-8 in a byte
    // string, not a std::wstring: a std::wstring member here stops the
    // stub's link-time optimisation with an internal compiler error, GCC 12.)
    AnsiString Utf8Message;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EReadError : public EStreamError {
public:
    EReadError();
};
class EWriteError : public EStreamError {
public:
    EWriteError();
};
// Formatted with the path exactly as the caller passed it (a path in UTF-16:
// classlib/win32/WideText.h's CreateError).
class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const AnsiString& path);
};
class EResNotFound : public Exception {
public:
    explicit EResNotFound(const AnsiString& resourceName);
};
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};
class EOutOfMemory : public Exception {
public:
    EOutOfMemory();
};
