// UTF-8 read and written, strictly: the one decoder of the maker's tools,
// for code page 932 and for the UTF-16 of resources alike.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The character at `text[at]`, advancing `at` past it; nullopt, with `at`
// unchanged, for an invalid sequence: a stray continuation byte, a sequence
// cut short, an overlong form, a surrogate or a value past U+10FFFF.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& at);

// The offset of the first invalid sequence in `text`; nullopt when all of it
// is UTF-8.
std::optional<size_t> FirstInvalidUtf8(std::string_view text);

// Appends `c` (at most U+10FFFF, no surrogate) in UTF-8.
void AppendUtf8(std::string& out, char32_t c);
