#include "classlib/Exceptions.h"

#include "classlib/Texts.h"

AnsiString Format(const AnsiString& format, const AnsiString& arg) {
    AnsiString result = format;
    if (const auto at = result.find("%s"); at != AnsiString::npos) result.replace(at, 2, arg);
    return result;
}

EReadError::EReadError() : EStreamError(Texts::ReadError) {}
EWriteError::EWriteError() : EStreamError(Texts::WriteError) {}
EFCreateError::EFCreateError(const AnsiString& path)
    : EStreamError(Format(Texts::FileCreateError, path)) {}
EFOpenError::EFOpenError(const AnsiString& path) : EStreamError(Format(Texts::FileOpenError, path)) {}
EResNotFound::EResNotFound(const AnsiString& resourceName)
    : Exception(Format(Texts::ResourceNotFound, resourceName)) {}
EOutOfMemory::EOutOfMemory() : Exception(Texts::OutOfMemory) {}
