// Code page 932 (Shift-JIS as Windows has it), the encoding of every text the
// updater hands to the ANSI interfaces. The tools that write a maker's texts
// into an updater run on Linux and on Windows alike, so they carry their own
// table instead of asking iconv or the system, which differ at the edges.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct Cp932Result {
    std::string Bytes;   // the encoded text, when Ok()
    size_t ErrorAt = 0;  // byte offset in the UTF-8 input of the first fault
    char32_t Rejected = 0; // the character code page 932 cannot encode; 0 for invalid UTF-8

    enum class Fault { None, InvalidUtf8, Unencodable } Error = Fault::None;
    bool Ok() const { return Error == Fault::None; }
};

// Encodes UTF-8 `text`; stops at the first invalid sequence or character
// without a code in code page 932 (no best-fit substitutes).
Cp932Result Utf8ToCp932(std::string_view text);

// Decodes code page 932 bytes back to UTF-8 (for messages and tests);
// nullopt for a byte sequence that is not a character.
std::optional<std::string> Cp932ToUtf8(std::string_view bytes);
