// Which bytes are characters of code page 932, as Windows maps them: ASCII,
// the half-width katakana 0xA1-0xDF, and each double-byte code that is a
// character (a lead byte, then a trail byte the mapping gives a character
// for). Every field of an identity record is held to it, in the updater and
// in the maker's tools alike, so that the system is never handed a byte it
// would drop or change: a lone lead byte at the end vanishes (`CON` and a
// lead byte opens the CON device), and a lead byte before a byte that is no
// trail byte hides that byte from every rule that reads the name.
#pragma once

#include <string_view>

// True when `bytes` are code page 932 characters, each whole; "" is.
bool IsCp932(std::string_view bytes);
