#include "classlib/win32/Resources.h"

#include "classlib/Exceptions.h"
#include "classlib/win32/Module.h"

std::optional<std::span<const uint8_t>> FindOptionalModuleResource(const char* name,
                                                                   const char* type) {
    HRSRC info = FindResourceA(HInstance, name, type);
    if (!info) return std::nullopt;
    HGLOBAL loaded = LoadResource(HInstance, info);
    if (!loaded) return std::nullopt;
    const void* data = LockResource(loaded);
    const DWORD size = SizeofResource(HInstance, info);
    // A resource of 0 bytes may legitimately lock to null.
    if (!data && size != 0) return std::nullopt;
    return std::span<const uint8_t>(static_cast<const uint8_t*>(data), size);
}

std::span<const uint8_t> FindModuleResource(const char* name, const char* type) {
    const auto bytes = FindOptionalModuleResource(name, type);
    if (!bytes) throw EResNotFound(name);
    return *bytes;
}
