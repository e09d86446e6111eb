#include "classlib/win32/WideText.h"

#include "classlib/Exceptions.h"
#include "classlib/Texts.h"

#include <windows.h>

std::wstring Widen(const AnsiString& text, unsigned codePage) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), size);
    wide.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return wide;
}

AnsiString Narrow(const std::wstring& text, unsigned codePage) {
    if (text.empty()) return AnsiString();
    const int size = static_cast<int>(text.size());
    // Three bytes at most for each UTF-16 unit, in UTF-8 and in any
    // double-byte code page.
    AnsiString narrow(static_cast<std::size_t>(size) * 3, '\0');
    const int length = WideCharToMultiByte(codePage, 0, text.data(), size, narrow.data(),
                                           size * 3, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return narrow;
}

EFCreateError CreateError(const std::wstring& path) {
    EFCreateError error(Narrow(path));
    std::wstring message = Widen(Texts::FileCreateError);
    if (const auto at = message.find(L"%s"); at != std::wstring::npos) message.replace(at, 2, path);
    error.Utf8Message = Narrow(message, Utf8CodePage);
    return error;
}
