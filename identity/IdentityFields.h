// What the maker's tools know of each field of the identity record, from
// its row in identity/IdentityFields.def: its key, its default (UTF-8,
// whatever the compiler's narrow character set, for the tools that encode it
// to code page 932) and a line about it.
#pragma once

#include "identity/IdentityRecord.h"

#include <array>
#include <optional>
#include <string_view>

struct IdentityFieldInfo {
    IdentityField Field;
    FieldKind Kind;
    std::string_view Id;  // "PayloadFileName"
    std::string_view Key; // "file-name"
    std::u8string_view Default;
    std::string_view About;
};

inline constexpr std::array<IdentityFieldInfo, IdentityFieldCount> IdentityFields = {{
#define IDENTITY_FIELD(id, kind, key, value, about) \
    {IdentityField::id, IsNameField(IdentityField::id) ? FieldKind::Name : FieldKind::Text, #id, \
     key, value, about},
#include "identity/IdentityFields.def"
#undef IDENTITY_FIELD
}};

constexpr const IdentityFieldInfo& InfoOf(IdentityField field) {
    return IdentityFields[size_t(field)];
}

// The field whose key is `key`; nullopt for none.
constexpr std::optional<IdentityField> FieldOfKey(std::string_view key) {
    for (const IdentityFieldInfo& info : IdentityFields)
        if (info.Key == key) return info.Field;
    return std::nullopt;
}

// Where a text of the window stands for the product title.
inline constexpr std::u8string_view TitlePlaceholder = u8"{title}";

// IDENTITY_NAME_ROW(kind, ...): what follows the kind for a name's row, and
// nothing for a text's, to write the names' rows of a table from the rows of
// identity/IdentityFields.def:
//
//   #define IDENTITY_FIELD(id, kind, key, value, about) IDENTITY_NAME_ROW(kind, {key, ...},)
#define IDENTITY_NAME_ROW(kind, ...) IDENTITY_NAME_ROW_##kind(__VA_ARGS__)
#define IDENTITY_NAME_ROW_Text(...)
#define IDENTITY_NAME_ROW_KeyName(...) __VA_ARGS__
#define IDENTITY_NAME_ROW_KeyPath(...) __VA_ARGS__
#define IDENTITY_NAME_ROW_ValueName(...) __VA_ARGS__
#define IDENTITY_NAME_ROW_FileName(...) __VA_ARGS__
#define IDENTITY_NAME_ROW_ObjectName(...) __VA_ARGS__
