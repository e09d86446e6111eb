#include "identity/NameRules.h"

#include <cstdint>

namespace {

bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (Upper(c) >= 'A' && Upper(c) <= 'F');
}

// Walks the characters of a code page 932 string: `visit(byte, single)` for
// the first byte of each, `single` false for a double-byte character (its
// trail byte is never looked at). Returns the number of characters, or
// stops early with SIZE_MAX when `visit` returns false.
template <class Visit> size_t ForEachCharacter(std::string_view name, Visit visit) {
    size_t count = 0;
    for (size_t at = 0; at < name.size(); ++at, ++count) {
        const auto byte = static_cast<unsigned char>(name[at]);
        const bool single = !IsLeadByte(byte) || at + 1 == name.size();
        if (!visit(byte, single)) return SIZE_MAX;
        if (!single) ++at;
    }
    return count;
}

size_t Length(std::string_view name) {
    return ForEachCharacter(name, [](unsigned char, bool) { return true; });
}

bool HasControl(std::string_view name) {
    return ForEachCharacter(name, [](unsigned char byte, bool) {
               return byte >= 0x20 && byte != 0x7F;
           }) == SIZE_MAX;
}

// Whether `name` holds the single-byte character `c`.
bool HasSingle(std::string_view name, char c) {
    return ForEachCharacter(name, [c](unsigned char byte, bool single) {
               return !(single && byte == static_cast<unsigned char>(c));
           }) == SIZE_MAX;
}

// The devices Windows opens in place of a file of that name, whatever its
// extension. COM and LPT also take a superscript ¹ ² ³, which code page 932
// has no code for: no record can hold them (its bytes 0xB9 0xB2 0xB3 are the
// half-width katakana ｹ ｲ ｳ, ordinary characters).
bool IsDeviceName(std::string_view name) {
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.remove_suffix(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
        if (EqualsIgnoringCase(base, device)) return true;
    return base.size() == 4 &&
           (EqualsIgnoringCase(base.substr(0, 3), "COM") ||
            EqualsIgnoringCase(base.substr(0, 3), "LPT")) &&
           IsDigit(base[3]);
}

// The updater's new file is "~upd" and a hexadecimal count, and it removes
// such files, and files named after a target with ".~upd" and a decimal
// count (as earlier versions named theirs), as leftovers of its own
// (classlib/win32/FileReplacement.cpp).
bool IsUpdaterTemporary(std::string_view name) {
    constexpr std::string_view Marker = "~upd";
    const auto allOf = [](std::string_view text, bool (*is)(char)) {
        for (const char c : text)
            if (!is(c)) return false;
        return true;
    };
    if (name.size() >= Marker.size() && EqualsIgnoringCase(name.substr(0, Marker.size()), Marker) &&
        allOf(name.substr(Marker.size()), IsHexDigit))
        return true;
    for (size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
        const std::string_view rest = name.substr(dot + 1);
        if (rest.size() >= Marker.size() &&
            EqualsIgnoringCase(rest.substr(0, Marker.size()), Marker) &&
            allOf(rest.substr(Marker.size()), IsDigit))
            return true;
    }
    return false;
}

NameFault CheckFileName(std::string_view name) {
    if (HasSingle(name, '\\') || HasSingle(name, '/')) return NameFault::PathSeparator;
    for (const char c : {'<', '>', ':', '"', '|', '?', '*'})
        if (HasSingle(name, c)) return NameFault::ForbiddenCharacter;
    if (name.back() == '.' || name.back() == ' ') return NameFault::DotOrSpaceAtEnd;
    if (IsDeviceName(name)) return NameFault::DeviceName;
    if (IsUpdaterTemporary(name)) return NameFault::UpdaterTemporary;
    if (Length(name) > MaxFileNameLength) return NameFault::TooLong;
    return NameFault::None;
}

// A path of keys: each part between backslashes a key name.
NameFault CheckKeyPath(std::string_view path) {
    size_t part = 0;
    bool emptyPart = false, longPart = false;
    ForEachCharacter(path, [&](unsigned char byte, bool single) {
        if (single && byte == '\\') {
            emptyPart = emptyPart || part == 0;
            part = 0;
        } else {
            longPart = longPart || ++part > MaxKeyNameLength;
        }
        return true;
    });
    if (emptyPart || part == 0) return NameFault::EmptyKeyName;
    return longPart ? NameFault::TooLong : NameFault::None;
}

NameFault CheckMutexName(std::string_view name) {
    std::string_view own = name;
    for (std::string_view space : {"Global\\", "Local\\"})
        if (name.starts_with(space)) own.remove_prefix(space.size());
    if (HasSingle(own, '\\')) return NameFault::MutexBackslash;
    if (own.empty()) return NameFault::OnlyNamespace;
    return Length(name) > MaxMutexNameLength ? NameFault::TooLong : NameFault::None;
}

} // namespace

NameFault CheckName(IdentityField field, std::string_view name) {
    if (!IsNameField(field)) return NameFault::None;
    if (name.empty()) return NameFault::Empty;
    if (HasControl(name)) return NameFault::ControlCharacter;
    switch (field) {
    case IdentityField::PayloadFileName:
        return CheckFileName(name);
    case IdentityField::MakerKeyName:
        return CheckKeyPath(name);
    case IdentityField::ProductTitle:
        if (HasSingle(name, '\\')) return NameFault::Backslash;
        return Length(name) > MaxKeyNameLength ? NameFault::TooLong : NameFault::None;
    case IdentityField::InstanceMutexName:
        return CheckMutexName(name);
    default: // the value name: any characters
        return Length(name) > MaxValueNameLength ? NameFault::TooLong : NameFault::None;
    }
}

std::string NameFaultReason(IdentityField field, NameFault fault) {
    switch (fault) {
    case NameFault::None:
        return "is a good name";
    case NameFault::Empty:
        return "is empty";
    case NameFault::TooLong: {
        const size_t limit = field == IdentityField::PayloadFileName     ? MaxFileNameLength
                             : field == IdentityField::InstallDirValueName ? MaxValueNameLength
                             : field == IdentityField::InstanceMutexName   ? MaxMutexNameLength
                                                                           : MaxKeyNameLength;
        const char* what = field == IdentityField::PayloadFileName     ? "a file name"
                           : field == IdentityField::InstallDirValueName ? "a registry value name"
                           : field == IdentityField::InstanceMutexName   ? "a mutex name"
                                                                         : "a registry key name";
        return "is longer than the " + std::to_string(limit) + " characters " + what +
               " may have";
    }
    case NameFault::ControlCharacter:
        return "holds a control character";
    case NameFault::PathSeparator:
        return "holds a path separator; it names a file in the game's directory";
    case NameFault::ForbiddenCharacter:
        return "holds a character Windows forbids in file names (< > : \" | ? *)";
    case NameFault::DotOrSpaceAtEnd:
        return "ends in a dot or a space, which Windows drops from file names";
    case NameFault::DeviceName:
        return "is a device name Windows reserves";
    case NameFault::UpdaterTemporary:
        return "is a name the updater gives its own temporary files (~upd…, ….~upd…) and "
               "removes as one";
    case NameFault::Backslash:
        return "holds a backslash; it names one registry key";
    case NameFault::EmptyKeyName:
        return "has an empty key name between its backslashes";
    case NameFault::MutexBackslash:
        return "holds a backslash other than a leading Global\\ or Local\\";
    case NameFault::OnlyNamespace:
        return "names only a namespace";
    }
    return "is refused";
}
