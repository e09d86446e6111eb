// UTF-8 (the tools' command lines and files) to UTF-16 (what resources hold).
#pragma once

#include <string>
#include <string_view>

namespace pe {

// Raises EPeError for bytes that are not UTF-8 (an overlong form, a
// surrogate, a sequence cut short, a code point past U+10FFFF).
std::u16string Utf16FromUtf8(std::string_view text);

// The inverse; unpaired surrogates come out as U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);

} // namespace pe
