#include "identity/NameRules.h"

#include "classlib/Mbcs.h"
#include "classlib/ReplacementNames.h"
#include "identity/Cp932Codes.h"

#include <cstring>

// The updater carries this code, so it is written for size as much as for
// clarity: one walk over the bytes, then a few checks of what it found.

namespace {

// The characters Windows forbids in file names, from " to ?: one bit each
// for " * : < > ?, then | on its own.
constexpr uint32_t ForbiddenBelow0x40 = 1u << ('"' - 0x20) | 1u << ('*' - 0x20) |
                                        1u << (':' - 0x20) | 1u << ('<' - 0x20) |
                                        1u << ('>' - 0x20) | 1u << ('?' - 0x20);

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

unsigned char Upper(unsigned char c) {
    return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
}

// Whether [p, end) matches `pattern`: upper-case ASCII, matched in either
// case, where # is one decimal digit, * any number of them and % any
// number of hexadecimal digits.
bool Matches(const unsigned char* p, const unsigned char* end, const char* pattern) {
    for (; *pattern; ++pattern) {
        const char m = *pattern;
        if (m == '*' || m == '%') {
            while (p < end && (IsDigit(*p) || (m == '%' && Upper(*p) >= 'A' && Upper(*p) <= 'F')))
                ++p;
        } else if (p == end || (m == '#' ? !IsDigit(*p) : Upper(*p) != static_cast<unsigned char>(m))) {
            return false;
        } else {
            ++p;
        }
    }
    return p == end;
}

// The devices Windows opens in place of a file of that name, whatever its
// extension, compared with the part before the first dot, its trailing
// spaces dropped. COM and LPT also take a superscript ¹ ² ³, which code page
// 932 has no code for: no record can hold one (its bytes 0xB9 0xB2 0xB3 are
// the half-width katakana ｹ ｲ ｳ, ordinary characters).
bool IsDeviceName(const unsigned char* p, const unsigned char* end) {
    const unsigned char* base = p;
    while (base < end && *base != '.') ++base;
    while (base > p && base[-1] == ' ') --base;
    // One after the other, each ended by its NUL, the list by an empty one.
    static const char Devices[] = "CON\0PRN\0AUX\0NUL\0COM#\0LPT#\0CONIN$\0CONOUT$\0CLOCK$\0";
    for (const char* device = Devices; *device; device += std::strlen(device) + 1)
        if (Matches(p, base, device)) return true;
    return false;
}

// Whether [p, end) starts with `prefix`, ASCII in either case; `p` is
// moved past it.
bool SkipFolded(const unsigned char*& p, const unsigned char* end, const char* prefix) {
    for (; *prefix; ++prefix, ++p)
        if (p == end || Upper(*p) != Upper(static_cast<unsigned char>(*prefix))) return false;
    return true;
}

// The updater's new file is its prefix and a hexadecimal count, and it
// removes such files, and files named after a target with its old suffix
// and a decimal count (as earlier versions named theirs), as leftovers of
// its own (classlib/ReplacementNames.h).
bool IsUpdaterTemporary(const unsigned char* p, const unsigned char* end) {
    if (const unsigned char* rest = p;
        SkipFolded(rest, end, replacement::NewFilePrefix) && Matches(rest, end, "%"))
        return true;
    for (; p < end; ++p)
        if (const unsigned char* rest = p;
            SkipFolded(rest, end, replacement::OldNewFileSuffix) && Matches(rest, end, "*"))
            return true;
    return false;
}

} // namespace

NameFault CheckName(IdentityField field, std::string_view name) {
    if (!IsCp932(name)) return NameFault::NotCodePage932;
    if (!IsNameField(field)) return NameFault::None;
    const auto* const begin = reinterpret_cast<const unsigned char*>(name.data());
    const auto* const end = begin + name.size();
    if (begin == end) return NameFault::Empty;

    // One walk over the characters, each whole. Only single-byte ones count
    // as the ASCII ones: the second byte of a double-byte character is never
    // looked at.
    enum : unsigned { Backslash = 1, Backslashes = 2, EmptyPart = 4, Slash = 8, Forbidden = 16 };
    unsigned found = 0;
    size_t length = 0, part = 0, longestPart = 0, firstBackslash = 0;
    for (size_t at = 0; at < name.size(); ++at) {
        ++length;
        const unsigned char c = begin[at];
        if (mbcs::IsLeadByte(c)) { // its trail byte, a character's, is no ASCII one
            ++at;
        } else if (c == '\\') {
            if (found & Backslash) found |= Backslashes;
            else firstBackslash = at;
            found |= part == 0 ? Backslash | EmptyPart : Backslash;
            part = 0;
            continue;
        } else if (c < 0x20 || c == 0x7F) {
            return NameFault::ControlCharacter;
        } else if (c == '/') {
            found |= Slash;
        } else if (c < 0x40 ? (ForbiddenBelow0x40 >> (c - 0x20) & 1) != 0 : c == '|') {
            found |= Forbidden;
        }
        if (++part > longestPart) longestPart = part;
    }
    if (part == 0) found |= EmptyPart;

    const FieldRule rule = RuleOf(field);
    switch (rule) {
    case FieldRule::FileName:
        if (found & (Backslash | Slash)) return NameFault::PathSeparator;
        if (found & Forbidden) return NameFault::ForbiddenCharacter;
        if (end[-1] == '.' || end[-1] == ' ') return NameFault::DotOrSpaceAtEnd;
        if (IsDeviceName(begin, end)) return NameFault::DeviceName;
        if (IsUpdaterTemporary(begin, end)) return NameFault::UpdaterTemporary;
        break;
    case FieldRule::KeyPath:
        if (found & EmptyPart) return NameFault::EmptyKeyName;
        length = longestPart;
        break;
    case FieldRule::KeyName:
        if (found & Backslash) return NameFault::Backslash;
        break;
    case FieldRule::ObjectName:
        // It may start with the kernel's namespace, Global\ or Local\, and
        // holds no other backslash.
        if (found & Backslash) {
            const bool space = (firstBackslash == 6 && std::memcmp(begin, "Global", 6) == 0) ||
                               (firstBackslash == 5 && std::memcmp(begin, "Local", 5) == 0);
            if (!space || (found & Backslashes)) return NameFault::MutexBackslash;
            if (firstBackslash + 1 == name.size()) return NameFault::OnlyNamespace;
        }
        break;
    case FieldRule::ValueName: // any characters
    case FieldRule::Text:
        break;
    }
    return length > MaxNameLength(rule) ? NameFault::TooLong : NameFault::None;
}

std::string NameFaultReason(IdentityField field, NameFault fault) {
    switch (fault) {
    case NameFault::None:
        return "is a good name";
    case NameFault::Empty:
        return "is empty";
    case NameFault::NotCodePage932:
        return "is not code page 932: a lead byte without its trail byte, or a code that is no "
               "character";
    case NameFault::TooLong: {
        const FieldRule rule = RuleOf(field);
        const char* what = rule == FieldRule::FileName    ? "a file name"
                           : rule == FieldRule::ValueName  ? "a registry value name"
                           : rule == FieldRule::ObjectName ? "a mutex name"
                                                           : "a registry key name";
        return "is longer than the " + std::to_string(MaxNameLength(rule)) + " characters " +
               what + " may have";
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
