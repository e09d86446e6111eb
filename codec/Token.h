// The parse's unit: one token of the format and what it costs.
#pragma once

#include "codec/PayloadFormat.h"

#include <cstdint>

enum class TokenKind : uint8_t { Literal, Run, Short, Near, Far };

struct Token {
    TokenKind Kind;
    uint16_t Length;   // input bytes covered: 1 for a literal
    uint16_t Distance; // matches only
};

// Every token costs its flag bit and its body. The flag bytes of a stream are
// ceil(tokens / 8), so the coded size is exactly ceil(total bits / 8): the
// parse minimises total bits.
constexpr uint32_t TokenBits(TokenKind kind, uint32_t length) {
    switch (kind) {
    case TokenKind::Literal:
        return 1 + 8;
    case TokenKind::Short:
        return 1 + 8;
    case TokenKind::Near:
        return 1 + 16;
    case TokenKind::Far:
        return 1 + 24;
    case TokenKind::Run:
        return 1 + 8 + 8 * length;
    }
    return 0;
}

// A far token's length 256, 1024 or 4096 has a code of its own; between 255
// and 4096 nothing else can be coded.
constexpr bool IsFarLength(uint32_t length) {
    return (length >= payload::FarMinLength && length <= payload::FarMaxPlainLength) ||
           length == 256 || length == 1024 || length == 4096;
}
