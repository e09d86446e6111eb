#include "identity/Cp932.h"

#include <algorithm>
#include <cstdint>

namespace {

struct Cp932Pair {
    char16_t Char;
    uint16_t Code;
};

#include "identity/Cp932Table.inc"

constexpr unsigned char FirstKana = 0xA1, LastKana = 0xDF;
constexpr char32_t KanaBase = 0xFF61; // U+FF61 HALFWIDTH IDEOGRAPHIC FULL STOP is 0xA1

bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The index of a double-byte code in Cp932Decode; the caller has checked the lead byte.
size_t DecodeIndex(unsigned char lead, unsigned char trail) {
    const size_t row = lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + (0x9Fu - 0x81u + 1);
    return row * Cp932TrailCount + (trail - 0x40u);
}

// One character of UTF-8 at `text[at]`, advancing `at`; nullopt for an invalid
// sequence: a stray continuation byte, a truncated or overlong sequence, a
// surrogate or a value past U+10FFFF.
std::optional<char32_t> NextUtf8(std::string_view text, size_t& at) {
    const auto first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) {
        ++at;
        return first;
    }
    size_t length;
    char32_t value;
    char32_t least;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2, value = first & 0x1Fu, least = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3, value = first & 0x0Fu, least = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4, value = first & 0x07u, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() - at < length) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = value << 6 | (next & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    at += length;
    return value;
}

void AppendUtf8(std::string& out, char32_t c) {
    auto put = [&out](char32_t byte) { out.push_back(static_cast<char>(byte)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | c >> 6), put(0x80 | (c & 0x3F));
    } else {
        // Every character of the table is in the Basic Multilingual Plane.
        put(0xE0 | c >> 12), put(0x80 | (c >> 6 & 0x3F)), put(0x80 | (c & 0x3F));
    }
}

// The code of `c`, or 0 when code page 932 has none.
uint16_t Encode(char32_t c) {
    if (c < 0x80) return static_cast<uint16_t>(c);
    if (c >= KanaBase && c <= KanaBase + (LastKana - FirstKana))
        return static_cast<uint16_t>(c - KanaBase + FirstKana);
    if (c > 0xFFFF) return 0;
    const auto* end = std::end(Cp932Encode);
    const auto* found = std::lower_bound(std::begin(Cp932Encode), end, c,
                                         [](const Cp932Pair& p, char32_t v) { return p.Char < v; });
    return found != end && found->Char == c ? found->Code : 0;
}

} // namespace

Cp932Result Utf8ToCp932(std::string_view text) {
    Cp932Result result;
    result.Bytes.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t start = at;
        const std::optional<char32_t> c = NextUtf8(text, at);
        if (!c) {
            result.Error = Cp932Result::Fault::InvalidUtf8;
            result.ErrorAt = start;
            result.Bytes.clear();
            return result;
        }
        const uint16_t code = Encode(*c);
        if (code == 0 && *c != 0) {
            result.Error = Cp932Result::Fault::Unencodable;
            result.ErrorAt = start;
            result.Rejected = *c;
            result.Bytes.clear();
            return result;
        }
        if (code > 0xFF) result.Bytes.push_back(static_cast<char>(code >> 8));
        result.Bytes.push_back(static_cast<char>(code & 0xFF));
    }
    return result;
}

std::optional<std::string> Cp932ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    for (size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else if (byte >= FirstKana && byte <= LastKana) {
            AppendUtf8(out, KanaBase + (byte - FirstKana));
        } else if (IsLeadByte(byte) && at + 1 < bytes.size()) {
            const auto trail = static_cast<unsigned char>(bytes[++at]);
            if (trail < 0x40 || trail > 0xFC) return std::nullopt;
            const char16_t c = Cp932Decode[DecodeIndex(byte, trail)];
            if (c == 0) return std::nullopt;
            AppendUtf8(out, c);
        } else {
            return std::nullopt;
        }
    }
    return out;
}
