// The rules of the identity's names: what the registry, the file system and
// the kernel's object namespace take, and what the updater itself needs, so
// that a name that would fail for every player, or make the updater write
// outside the game's directory, never reaches one. mkupdater refuses such a
// name with the reason; the updater reads a record holding one as damaged.
//
// The rules apply to the name as the record holds it, in code page 932,
// which it must be, each character whole (identity/Cp932Codes.h): a
// backslash is a single byte 0x5C, never the second byte of a double-byte
// character (ソ is 0x83 0x5C), and a length counts characters, as the
// system's wide-character limits do (each character of code page 932 is one
// UTF-16 unit).
#pragma once

#include "identity/IdentityRecord.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class NameFault : uint8_t {
    None,
    Empty,
    NotCodePage932,     // a lead byte without its trail byte, or a code that is no character
    TooLong,            // more than the field's limit, in characters
    ControlCharacter,   // below 0x20, or 0x7F
    PathSeparator,      // a file name holding \ or /
    ForbiddenCharacter, // a file name holding < > : " | ? * (a drive or a stream too)
    DotOrSpaceAtEnd,    // a file name ending in either, "." and ".." included
    DeviceName,         // a file name Windows opens as a device
    UpdaterTemporary,   // a file name the updater gives, or removes as, its own temporary
    Backslash,          // the product title: one registry key
    EmptyKeyName,       // the maker key: a path of keys, none of them empty
    MutexBackslash,     // a mutex's backslash other than a leading Global\ or Local\ ...
    OnlyNamespace,      // ... or nothing after it
};

// The longest name of each kind, in characters: a registry key name (each
// key of a path); a registry value name; a file name; a kernel object name.
inline constexpr size_t MaxKeyNameLength = 255;
inline constexpr size_t MaxValueNameLength = 16383;
inline constexpr size_t MaxFileNameLength = 255;
inline constexpr size_t MaxObjectNameLength = 260;

// The longest name of `rule`'s kind, in characters; 0 for a text.
constexpr size_t MaxNameLength(FieldRule rule) {
    switch (rule) {
    case FieldRule::KeyName:
    case FieldRule::KeyPath:
        return MaxKeyNameLength;
    case FieldRule::ValueName:
        return MaxValueNameLength;
    case FieldRule::FileName:
        return MaxFileNameLength;
    case FieldRule::ObjectName:
        return MaxObjectNameLength;
    case FieldRule::Text:
        break;
    }
    return 0;
}

// The first rule `name` (code page 932) breaks as the value of `field`, by
// the kind of name its row in identity/IdentityFields.def gives it;
// NameFault::None for a good name. A text field is held only to being code
// page 932 (NotCodePage932), its length being the record's to check.
NameFault CheckName(IdentityField field, std::string_view name);

// Why the name is refused, as the end of a sentence that starts with the
// name ("is a device name Windows reserves"); for the maker's tools.
std::string NameFaultReason(IdentityField field, NameFault fault);
