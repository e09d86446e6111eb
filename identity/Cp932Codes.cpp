#include "identity/Cp932Codes.h"

#include "classlib/Mbcs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

struct Cp932Pair {
    char16_t Char;
    uint16_t Code;
};

#include "identity/Cp932Table.inc"

constexpr unsigned char FirstTrail = 0x40, LastTrail = 0xFC;

// One bit for each double-byte code of the table, set where the code is a
// character. Built from the table while compiling: the updater carries these
// 1,418 bytes, not the table.
constexpr std::array<uint8_t, (std::size(Cp932Decode) + 7) / 8> DoubleByteCharacters = [] {
    std::array<uint8_t, (std::size(Cp932Decode) + 7) / 8> bits{};
    for (size_t code = 0; code < std::size(Cp932Decode); ++code)
        if (Cp932Decode[code] != 0) bits[code / 8] |= static_cast<uint8_t>(1u << (code % 8));
    return bits;
}();
static_assert(Cp932TrailCount == LastTrail - FirstTrail + 1);

bool IsCharacter(unsigned char lead, unsigned char trail) {
    if (trail < FirstTrail || trail > LastTrail) return false;
    const size_t row = lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + (0x9Fu - 0x81u + 1);
    const size_t code = row * Cp932TrailCount + (trail - FirstTrail);
    return (DoubleByteCharacters[code / 8] >> (code % 8) & 1) != 0;
}

} // namespace

bool IsCp932(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80 || (byte >= 0xA1 && byte <= 0xDF)) continue;
        if (!mbcs::IsLeadByte(byte) || at + 1 == bytes.size() ||
            !IsCharacter(byte, static_cast<unsigned char>(bytes[at + 1])))
            return false;
        ++at;
    }
    return true;
}
