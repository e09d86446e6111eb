#include "classlib/win32/ResourceStream.h"

#include "classlib/Exceptions.h"

std::optional<TResourceBytes> FindResourceBytes(HINSTANCE instance, const AnsiString& name,
                                                LPCSTR type) {
    HRSRC info = FindResourceA(instance, name.c_str(), type);
    if (!info) return std::nullopt;
    HGLOBAL loaded = LoadResource(instance, info);
    if (!loaded) return std::nullopt;
    const void* data = LockResource(loaded);
    const DWORD size = SizeofResource(instance, info);
    // A resource of 0 bytes may legitimately lock to null.
    if (!data && size != 0) return std::nullopt;
    return TResourceBytes{data, static_cast<int64_t>(size)};
}

namespace {
TResourceBytes RequireResource(HINSTANCE instance, const AnsiString& name, LPCSTR type) {
    const auto bytes = FindResourceBytes(instance, name, type);
    if (!bytes) throw EResNotFound(name);
    return *bytes;
}
} // namespace

TResourceStream::TResourceStream(HINSTANCE instance, const AnsiString& name, LPCSTR type)
    : TResourceStream(RequireResource(instance, name, type)) {}
