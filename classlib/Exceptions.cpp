#include "classlib/Exceptions.h"

#include "classlib/Texts.h"

#include <iterator>

AnsiString Format(const AnsiString& format, const AnsiString& arg) {
    AnsiString result = format;
    if (const auto at = result.find("%s"); at != AnsiString::npos) result.replace(at, 2, arg);
    return result;
}

AnsiString IntToStr(int value) {
    // The magnitude unsigned, so that the most negative value has one too.
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    char digits[12]; // a sign and ten digits
    char* at = std::end(digits);
    do {
        *--at = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--at = '-';
    return AnsiString(at, std::end(digits));
}

EReadError::EReadError() : EStreamError(Texts::ReadError) {}
EWriteError::EWriteError() : EStreamError(Texts::WriteError) {}
EFCreateError::EFCreateError(const AnsiString& path)
    : EStreamError(Format(Texts::FileCreateError, path)) {}
EResNotFound::EResNotFound(const AnsiString& resourceName)
    : Exception(Format(Texts::ResourceNotFound, resourceName)) {}
EOutOfMemory::EOutOfMemory() : Exception(Texts::OutOfMemory) {}
