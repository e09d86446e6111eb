// Character boundaries in code page 932 (Shift-JIS) byte strings. A trail
// byte can have any value from 0x40 to 0xFC, among them '\' (0x5C) and the
// ASCII letters, so a byte-wise scan for a separator or a letter would cut a
// double-byte character in half.
#pragma once

namespace mbcs {

// The lead bytes of code page 932, whatever the ANSI code page of the
// machine: the program's texts are compiled to it.
inline bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

} // namespace mbcs
