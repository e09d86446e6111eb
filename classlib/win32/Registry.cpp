#include "classlib/win32/Registry.h"

#include "classlib/Exceptions.h"
#include "classlib/Texts.h"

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

AnsiString TRegIniFile::ReadString(const AnsiString& section, const AnsiString& ident,
                                   const AnsiString& defaultValue) {
    if (!CurrentKey_) return defaultValue;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(CurrentKey_.Get(), section.c_str(), 0, Access_, &opened) != ERROR_SUCCESS)
        return defaultValue;
    const TRegKey sectionKey(opened);

    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExA(sectionKey.Get(), ident.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return defaultValue;
    if (size == 0) return AnsiString();

    std::vector<char> data(size);
    DWORD got = size;
    if (RegQueryValueExA(sectionKey.Get(), ident.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &got) != ERROR_SUCCESS)
        throw ERegistryException(Format(Texts::RegistryGetDataFailed, ident));
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(Format(Texts::RegistryInvalidType, ident));

    const auto end = data.begin() + static_cast<std::ptrdiff_t>(std::min(got, size));
    return AnsiString(data.begin(), std::find(data.begin(), end, '\0'));
}
