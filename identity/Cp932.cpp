#include "identity/Cp932.h"

#include "identity/Utf8.h"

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
        const std::optional<char32_t> c = DecodeUtf8(text, at);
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
