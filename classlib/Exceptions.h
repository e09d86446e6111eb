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
// Formatted with the path exactly as the caller passed it.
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
