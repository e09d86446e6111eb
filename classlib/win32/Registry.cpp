#include "classlib/win32/Registry.h"

#include "classlib/Exceptions.h"
#include "classlib/Texts.h"
#include "classlib/win32/WideText.h"

#include <algorithm>
#include <vector>

namespace {
HKEY CreateKey(const AnsiString& keyPath, REGSAM access) {
    HKEY key = nullptr;
    const LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr,
                                        REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr);
    return status == ERROR_SUCCESS ? key : nullptr;
}
} // namespace

TRegIniFile::TRegIniFile(const AnsiString& keyPath, REGSAM access)
    : Access_(access), CurrentKey_(CreateKey(keyPath, access)) {}

std::wstring TRegIniFile::ReadString(const AnsiString& section, const AnsiString& ident,
                                     const std::wstring& defaultValue) {
    if (!CurrentKey_) return defaultValue;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(CurrentKey_.Get(), section.c_str(), 0, Access_, &opened) != ERROR_SUCCESS)
        return defaultValue;
    const TRegKey sectionKey(opened);

    // The value's name as the ANSI call would have given it.
    const std::wstring name = Widen(ident);
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(sectionKey.Get(), name.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return defaultValue;
    if (size == 0) return std::wstring();

    // Whole UTF-16 units; an odd last byte is no character.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1);
    DWORD got = size;
    if (RegQueryValueExW(sectionKey.Get(), name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &got) != ERROR_SUCCESS)
        throw ERegistryException(Format(Texts::RegistryGetDataFailed, ident));
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(Format(Texts::RegistryInvalidType, ident));

    const auto end = data.begin() + static_cast<std::ptrdiff_t>(std::min(got, size) / sizeof(wchar_t));
    return std::wstring(data.begin(), std::find(data.begin(), end, L'\0'));
}
