// Character boundaries in code page 932 (Shift-JIS) byte strings. A trail
// byte can have any value from 0x40 to 0xFC, among them '\' (0x5C) and the
// ASCII letters, so a byte-wise scan for a separator or a letter would cut a
// double-byte character in half.
#pragma once

#include "classlib/AnsiString.h"

#include <cstddef>

namespace mbcs {

// The lead bytes of code page 932, whatever the ANSI code page of the
// machine: the program's texts are compiled to it.
inline bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Offset of the first byte of the last character; npos for "". A lead byte
// at the very end (a truncated character) counts as a character of its own.
inline std::size_t LastCharOffset(const AnsiString& s) {
    std::size_t last = AnsiString::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
        last = i;
        if (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ++i;
    }
    return last;
}

// True when the last character is the single-byte character `c`.
inline bool EndsWithSingleByte(const AnsiString& s, char c) {
    const std::size_t at = LastCharOffset(s);
    return at != AnsiString::npos && at + 1 == s.size() && s[at] == c;
}

// The number of characters: a double-byte character counts once, as it does
// in the system's path limits, which count UTF-16 units (every character of
// code page 932 is one).
inline std::size_t CharCount(const AnsiString& s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i, ++count)
        if (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ++i;
    return count;
}

// Length of the directory part of `path`: everything up to and including its
// last separator ('\\' or '/' as a character of its own, or the ':' of a
// drive), 0 when there is none. A trail byte 0x5C is not a separator.
inline std::size_t DirectoryLength(const AnsiString& path) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < path.size())
            ++i;
        else if (c == '\\' || c == '/' || c == ':')
            length = i + 1;
    }
    return length;
}

} // namespace mbcs
