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

// What a field holds: a text of the window (which may be empty), or a name
// of one of the kinds the system takes, each held to its rule and limit in
// identity/NameRules.h (a name is never empty).
enum class FieldRule : uint8_t { Text, KeyName, KeyPath, ValueName, FileName, ObjectName };

// Each field's, from its row's kind.
inline constexpr FieldRule IdentityFieldRules[IdentityFieldCount] = {
#define IDENTITY_FIELD(id, kind, key, value, about) FieldRule::kind,
#include "identity/IdentityFields.def"
#undef IDENTITY_FIELD
};

constexpr FieldRule RuleOf(IdentityField field) {
    return IdentityFieldRules[size_t(field)];
}

constexpr bool IsNameField(IdentityField field) {
    return RuleOf(field) != FieldRule::Text;
}

// A name the program looks up or creates, or a text of its window.
enum class FieldKind : uint8_t { Name, Text };

// The longest text of the window, in code page 932 bytes, as the record
// holds it: far more than the window shows, and far below what the system's
// text drawing takes (a message box text of 32,768 bytes crashes it).
inline constexpr size_t MaxTextBytes = 4096;

struct Identity {
    std::array<AnsiString, IdentityFieldCount> Fields;

    const AnsiString& operator[](IdentityField f) const { return Fields[size_t(f)]; }
    AnsiString& operator[](IdentityField f) { return Fields[size_t(f)]; }
};

// A record that is not one: a wrong signature, version or count, a length
// past the end, bytes after the last field, a zero byte, a field that is not
// code page 932 (identity/Cp932Codes.h), a text longer than MaxTextBytes, a
// name that breaks its rule (identity/NameRules.h).
class EIdentityError : public Exception {
public:
    EIdentityError();
};

// Reads a record of `size` bytes at `data`; every length is checked against
// `size` before it is used. Raises EIdentityError.
Identity ParseIdentity(const void* data, size_t size);

// The record of `identity`; raises EIdentityError when it would not parse
// back.
std::vector<uint8_t> SerializeIdentity(const Identity& identity);
