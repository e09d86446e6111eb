// The product's identity record: everything an updater is made for, kept in
// the executable's RCDATA resource IDENTITY, so that one stub serves every
// product and the maker's tool writes a record instead of compiling one.
// docs/identity-format.md describes its layout and rules; its fields are the
// rows of identity/IdentityFields.def. Every field is code page 932 bytes;
// banner line 1 is stored as it is drawn, the product title already in place
// of {title}.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/Exceptions.h"
#include "codec/ResourceNames.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr char IdentitySignature[4] = {'U', 'P', 'I', 'D'};
inline constexpr uint16_t IdentityVersion = 1;
inline constexpr size_t IdentityHeaderSize = 8;

// The fields in the record's order (identity/IdentityFields.def).
enum class IdentityField : uint8_t {
#define IDENTITY_FIELD(id, kind, key, value, about) id,
#include "identity/IdentityFields.def"
#undef IDENTITY_FIELD
};

inline constexpr size_t IdentityFieldCount = 0
#define IDENTITY_FIELD(id, kind, key, value, about) +1
#include "identity/IdentityFields.def"
#undef IDENTITY_FIELD
    ;

// A name the program looks up or creates (never empty, and held to its rule
// in identity/NameRules.h), or a text of its window (may be empty).
enum class FieldKind : uint8_t { Name, Text };

// One bit for each field that is a name.
inline constexpr uint32_t IdentityNameBits = 0
#define IDENTITY_FIELD(id, kind, key, value, about) \
    | (FieldKind::kind == FieldKind::Name ? uint32_t{1} << size_t(IdentityField::id) : 0)
#include "identity/IdentityFields.def"
#undef IDENTITY_FIELD
    ;
static_assert(IdentityFieldCount <= 32, "IdentityNameBits holds a bit for each field");

constexpr bool IsNameField(IdentityField field) {
    return (IdentityNameBits >> size_t(field) & 1) != 0;
}

struct Identity {
    std::array<AnsiString, IdentityFieldCount> Fields;

    const AnsiString& operator[](IdentityField f) const { return Fields[size_t(f)]; }
    AnsiString& operator[](IdentityField f) { return Fields[size_t(f)]; }
};

// A record that is not one: a wrong signature, version or count, a length
// past the end, bytes after the last field, a zero byte, a name that breaks
// its rule (identity/NameRules.h).
class EIdentityError : public Exception {
public:
    EIdentityError();
};

// Reads a record of `size` bytes at `data`; every length is checked against
// `size` before it is used. Raises EIdentityError.
Identity ParseIdentity(const void* data, size_t size);

// The record of `identity`; raises EIdentityError when it would not parse
// back (a name that breaks its rule, a zero byte, a field longer than 65,535
// bytes).
std::vector<uint8_t> SerializeIdentity(const Identity& identity);
